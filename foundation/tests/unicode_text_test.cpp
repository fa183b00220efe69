/*
 * Pins down the UTF-8, UTF-16, Mac OS Roman and code page conversions by exact bytes, for
 * well-formed and damaged input. Three tests walk a table of cases and print the case index or
 * code page on failure. Expected non-ASCII text is written as byte escapes, so the outcome doesn't
 * depend on the encoding of the source. The decoders are expected to answer damaged input with
 * U+FFFD, the bytes EF BF BD, rather than with an error.
 */
#include "foundation/unicode_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(UnicodeText, ValidatesUtf8AndReplacesEachIllFormedSubsequence) {
    // A replacement stands for the longest run of bytes that could still begin a character: E2 82
    // before z gives one, while ED can't be followed by A0, so ED A0 80 gives three.
    const struct {
        std::string bytes;
        bool valid;
        std::string lossy;
    } cases[] = {
        {"", true, ""},
        {"caf\xC3\xA9 \xF0\x9F\x93\xA6", true, "caf\xC3\xA9 \xF0\x9F\x93\xA6"},
        {"caf\xE9", false, "caf\xEF\xBF\xBD"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a\xE2\x82z", false, "a\xEF\xBF\xBDz"}, // a cut sequence is one replacement
        {"\xFF", false, "\xEF\xBF\xBD"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ov::isValidUtf8(cases[i].bytes), cases[i].valid) << "case " << i;
        EXPECT_EQ(ov::decodeUtf8Lossy(cases[i].bytes), cases[i].lossy) << "case " << i;
    }
}

TEST(UnicodeText, FindsACharacterThatTheDataEndsInside) {
    const struct {
        std::string bytes;
        // Count of bytes at the end that begin a character and lack the rest: F0 announces four
        // bytes, so ab F0 9F 93 has a tail of 3.
        std::size_t tail;
    } cases[] = {
        {"abc", 0},
        {"ab\xC3", 1},
        {"ab\xE2\x82", 2},
        {"ab\xF0\x9F\x93", 3},
        {"ab\xF0\x9F\x93\xA6", 0}, // complete
        {"ab\xFF", 0},             // not a beginning at all
        {"ab\xE0\x80", 0},         // malformed beginning
        {"\xC3\xA9", 0},
        {"", 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ov::incompleteUtf8Tail(cases[i].bytes), cases[i].tail) << "case " << i;
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(ov::trimmingWhiteSpace(" \t\n a b \r\n"), "a b");
    // No-break space, ideographic space, line separator and NEL count; ill-formed bytes do not.
    EXPECT_EQ(ov::trimmingWhiteSpace("\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8\xC2\x85"), "x");
    EXPECT_EQ(ov::trimmingWhiteSpace(" \xFF "), "\xFF");
    // A string of white space alone (here with U+2003) trims to nothing.
    EXPECT_EQ(ov::trimmingWhiteSpace(" \xE2\x80\x83 "), "");
}

TEST(UnicodeText, DecodesUtf16InEitherByteOrder) {
    // The length is passed because the data holds null bytes, at which a plain literal would end.
    EXPECT_EQ(ov::decodeUtf16(std::string("\x00h\x00\xE9", 4), ov::ByteOrder::bigEndian),
              "h\xC3\xA9");
    EXPECT_EQ(ov::decodeUtf16(std::string("h\x00\xE9\x00", 4), ov::ByteOrder::littleEndian),
              "h\xC3\xA9");
    // A surrogate pair is one character.
    EXPECT_EQ(ov::decodeUtf16(std::string("\xD8\x3D\xDC\xE6", 4), ov::ByteOrder::bigEndian),
              "\xF0\x9F\x93\xA6");
    // A lone surrogate and an odd last byte become U+FFFD; what follows still decodes.
    EXPECT_EQ(ov::decodeUtf16(std::string("\xD8\x3D\x00x", 4), ov::ByteOrder::bigEndian),
              "\xEF\xBF\xBDx");
    EXPECT_EQ(ov::decodeUtf16(std::string("\xDC\x00\x00x", 4), ov::ByteOrder::bigEndian),
              "\xEF\xBF\xBDx");
    EXPECT_EQ(ov::decodeUtf16(std::string("\x00x\x00", 3), ov::ByteOrder::bigEndian),
              "x\xEF\xBF\xBD");
}

TEST(UnicodeText, DecodesEveryMacOSRomanByte) {
    EXPECT_EQ(ov::decodeMacOSRoman("plain"), "plain");
    // 0x80 Ä, 0xCA no-break space, 0x8E é, 0xA5 bullet, 0xDB euro, 0xF0 the private-use logo,
    // 0xFF caron.
    EXPECT_EQ(ov::decodeMacOSRoman("\x80\xCA\x8E\xA5\xDB\xF0\xFF"),
              "\xC3\x84\xC2\xA0\xC3\xA9\xE2\x80\xA2\xE2\x82\xAC\xEF\xA3\xBF\xCB\x87");
    // Each byte value occurs once, so a gap in the mapping would show up as U+FFFD.
    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        every += static_cast<char>(byte);
    const std::string text = ov::decodeMacOSRoman(every);
    EXPECT_TRUE(ov::isValidUtf8(text));
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "every byte has a character";
}

} // namespace

TEST(UnicodeText, ReadsCodePages) {
    // Code page 65001 is UTF-8, so its stray FF is replaced; 932 reads 82 A0 as one two-byte
    // character.
    const struct {
        const char* bytes;
        int codePage;
        const char* utf8;
    } cases[] = {
        {"caf\xe9 \x80", 1252, "caf\xC3\xA9 \xE2\x82\xAC"},
        {"caf\x8e", 10000, "caf\xC3\xA9"},
        {"\xc4\xe0", 1251, "\xD0\x94\xD0\xB0"},
        {"\x82\xa0", 932, "\xE3\x81\x82"},
        {"\xe9", 99999, "\xC3\xA9"}, // unknown: read as 1252
        {"ok\xff", 65001, "ok\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ov::utf8FromCodePage(c.bytes, c.codePage), c.utf8) << c.codePage;
    }
}

TEST(UnicodeText, AppendsUtf8OfEveryLength) {
    std::string text;
    // One code point for each encoded length from 1 to 4 bytes, 10 bytes in all.
    for (std::uint32_t code : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) {
        ov::appendUtf8(text, code);
    }
    EXPECT_EQ(text, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}
