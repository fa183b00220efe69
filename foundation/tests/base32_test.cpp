/*
 * Pins down a Base32 form that packs bits from the lowest upwards, five to a symbol and without
 * padding. Tables fix the bit order and which characters are decoded, skipped or refused; the
 * round trip then ties both directions together.
 */
#include "foundation/base32.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// 0xFF gives its low five bits, 31, as "Z" and the remaining three, 7, as "7".
TEST(Base32, EncodesLeastSignificantBitsFirst) {
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""},
        {{0xFF}, "Z7"},
        {{0x00}, "00"},
        {{0x01}, "10"},         // the lowest bit is the first symbol's lowest bit
        {{0x20}, "01"},         // bit 5 opens the second symbol
        {{0x00, 0x01}, "0800"}, // bit 8 is bit 3 of the second symbol
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "ZZZZZZZZ"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ov::stringFromBase32Data(cases[i].first), cases[i].second) << "case " << i;
}

// A lone "Z" holds five bits, too few for a byte, so it decodes to nothing without being an error.
TEST(Base32, DecodesSeparatorsAndLowerCase) {
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"", {}},       {" -\r\n", {}},  {"Z", {}},         {"z7", {0xFF}},
        {"Z7", {0xFF}}, {"Z-7", {0xFF}}, {"z 7\n", {0xFF}}, {"0800", {0x00, 0x01}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto decoded = ov::base32Data(cases[i].first);
        ASSERT_TRUE(decoded.has_value()) << "case " << i << ": " << cases[i].first;
        EXPECT_EQ(*decoded, cases[i].second) << "case " << i << ": " << cases[i].first;
    }
}

TEST(Base32, RejectsCharactersOutsideTheAlphabet) {
    for (const std::string text : {"I0", "l0", "O0", "u0", "Z7=", "Z_7", "Z\t7", "Zé7", "\xFF"})
        EXPECT_FALSE(ov::base32Data(text).has_value()) << text;
}

TEST(Base32, RoundTripsEveryLength) {
    // The fixed seed gives the same bytes in each run.
    std::mt19937 random(7);
    for (size_t length = 0; length <= 40; ++length) {
        Bytes data(length);
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random());
        const std::string text = ov::stringFromBase32Data(data);
        // This is 8 * length / 5 rounded up: one byte gives 12 / 5 = 2 symbols, five give 44 / 5 =
        // 8.
        EXPECT_EQ(text.size(), (length * 8 + 4) / 5) << "length " << length;
        EXPECT_EQ(ov::base32Data(text), data) << "length " << length;
    }
}

} // namespace
