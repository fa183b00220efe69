/*
 * Pins the text form of bytes in both directions: encoding writes upper case unless told
 * otherwise, while decoding takes either case and gives no value for text it cannot read in full.
 */
#include "foundation/hex_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(HexEncoding, TwoDigitsPerByteHighHalfFirstInEitherCase) {
    EXPECT_EQ(ov::hexEncodedString(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(ov::hexEncodedString({0x0A, 0xFF}), "0AFF");
    EXPECT_EQ(ov::hexEncodedString({0x00, 0x12, 0xC3}), "0012C3");
    // The length is passed because the literal starts with a zero byte, which would otherwise end
    // the string at once.
    EXPECT_EQ(ov::hexEncodedString(std::string("\x00\xAB\x10", 3), ov::HexLetters::lowerCase),
              "00ab10");
    EXPECT_EQ(ov::hexEncodedString(std::string_view(), ov::HexLetters::lowerCase), "");
}

TEST(HexEncoding, DecodesEvenRunsOfDigitsOnly) {
    // Empty text decodes to an empty string, which is distinct from nullopt, the result for an odd
    // count or a character that is no digit.
    const struct {
        std::string_view text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},
        {"00ab10", std::string("\x00\xAB\x10", 3)},
        {"00AB10", std::string("\x00\xAB\x10", 3)},
        {"fF", std::string("\xFF")},
        {"abc", std::nullopt},
        {"0g", std::nullopt},
        {" 00", std::nullopt},
        {"0x", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ov::hexDecodedBytes(cases[i].text), cases[i].bytes)
            << "case " << i << ": " << cases[i].text;
}

} // namespace
