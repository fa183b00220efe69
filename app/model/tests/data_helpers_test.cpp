/*
 * Checks small model helpers: random identifiers, decoding bytes to text in a given encoding, and
 * removing equal values from a list. Bytes that do not fit the encoding give nullopt, never partly
 * decoded text.
 */
#include "app/model/data_helpers.h"
#include "app/model/random_uid.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(RandomUID, TenLowerCaseLettersDrawnAnew) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string uid = cw::randomUID();
        EXPECT_TRUE(cw::isWellFormedUID(uid)) << uid;
        seen.insert(uid);
    }
    // A repeat is possible in principle, but with 26^10, about 1.4e14, possible texts it is
    // negligibly unlikely in 200 draws.
    EXPECT_EQ(seen.size(), 200u);
    for (const char* bad :
         {"", "abcdefghi", "abcdefghijk", "Abcdefghij", "abcdefgh1j", "abcde/../j"}) {
        EXPECT_FALSE(cw::isWellFormedUID(bad)) << bad;
    }
}

TEST(DataHelpers, StringWithDataDecodesOnlyValidBytes) {
    EXPECT_EQ(cw::stringWithData("caf\xC3\xA9", cw::TextEncoding::utf8), "caf\xC3\xA9");
    EXPECT_EQ(cw::stringWithData("caf\xE9", cw::TextEncoding::utf8), std::nullopt);
    // In ISO Latin 1 the byte E9 is a whole letter and comes back as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(cw::stringWithData("caf\xE9", cw::TextEncoding::isoLatin1), "caf\xC3\xA9");
    EXPECT_EQ(cw::stringWithData("caf\xE9", cw::TextEncoding::ascii), std::nullopt);
    EXPECT_EQ(cw::stringWithData("\xED\xA0\x80", cw::TextEncoding::utf8), std::nullopt)
        << "a surrogate";
}

TEST(DataHelpers, ArrayByRemovingObjectRemovesEveryEqualElement) {
    std::vector<int> values{1, 2, 1, 3};
    EXPECT_EQ(cw::arrayByRemovingObject(values, 1), (std::vector<int>{2, 3}));
    EXPECT_EQ(cw::arrayByRemovingObject(values, 9), values);
    EXPECT_EQ(values.size(), 4u);
}

} // namespace
