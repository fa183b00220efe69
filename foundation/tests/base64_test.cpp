/*
 * Checks Base64 in the standard alphabet with padding and the URL-safe one without, and that one
 * decoder takes both and refuses malformed text.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Base64, EncodesInBothAlphabetsAndDecodesEither) {
    struct Case {
        std::string bytes;
        std::string standard;
        std::string urlSafe;
    };
    // The bytes fb ff bf split into the values 62, 63, 62, 63, the two symbols in which the
    // alphabets differ.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
        {std::string("\0\x01", 2), "AAE=", "AAE"},
        {std::string("\xff\xfe\x00\x01", 4), "//4AAQ==", "__4AAQ"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ov::base64Encode(c.bytes), c.standard) << "case " << i;
        EXPECT_EQ(ov::base64UrlEncode(c.bytes), c.urlSafe) << "case " << i;
        EXPECT_EQ(ov::base64Decode(c.standard), c.bytes) << "case " << i;
        EXPECT_EQ(ov::base64Decode(c.urlSafe), c.bytes) << "case " << i;
    }
}

TEST(Base64, RefusesTextThatIsNotBase64) {
    // "Z" and "Zm9vY" leave a single symbol over, six bits, which cannot make a byte.
    for (const char* text : {"Z", "Zm9vY", "Zm=9", "Zm9v!", "ab$c", " Zm9v", "Zm9v\n", "Zg=a"}) {
        EXPECT_EQ(ov::base64Decode(text), std::nullopt) << text;
    }
}

} // namespace
