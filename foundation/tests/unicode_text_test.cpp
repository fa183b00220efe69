#include "foundation/unicode_text.h"

#include <gtest/gtest.h>

TEST(UnicodeText, ReadsCodePages) {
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
    for (std::uint32_t code : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) {
        ov::appendUtf8(text, code);
    }
    EXPECT_EQ(text, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}
