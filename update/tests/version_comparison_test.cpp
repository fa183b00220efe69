/*
 * Pins down how version texts are split, classified and ordered, mostly through tables of cases.
 * Two models are covered: the free-form comparison, which walks through runs of digits, letters
 * and separators, and OVVersionNumber, which parses major, minor, patch and suffix and falls back
 * to free text. A rate limiter is tested at the end.
 */
#include "update/version_comparison.h"

#include <gtest/gtest.h>

namespace {

using ov::OVUpdateCompareVersions;
using ov::OVVersionNumber;

TEST(VersionComparison, OrdersVersionTexts) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Digit runs compare by value, so 2 is below 10, and 01 equals 1. When one text goes on after
    // the other ends, extra letters make it older ("1.0b1" is before "1.0") and an extra number
    // makes it newer ("1.0.1" is after "1.0"). The empty text follows the same rule: below "1",
    // above "a".
    const Case cases[] = {
        {"1.0", "1.0", 0},
        {"1.0.1", "1.0", 1},
        {"1.0", "1.0b1", 1},
        {"1.0b1", "1.0b2", -1},
        {"1.0a", "1.0b", -1},
        {"2", "10", -1},
        {"1-0", "1.0", 0},
        {"", "1", -1},
        {"", "a", 1},
        {"1.01", "1.1", 0},
        // Digit runs beyond 32 and 64 bits order by value.
        {"202412171200", "202412171159", 1},
        {"4294967296", "2147483647", 1},
        {"99999999999999999999999", "99999999999999999999998", 1},
        {"1.2147483648", "1.2147483647", 1},
        {"0000012", "11", 1},
        // Every Unicode punctuation character and space separates, as "." does.
        {"1.0\u20131", "1.0-1", 0},
        {"1.0\u20132", "1.0-1", 1},
        {"1\u00b72", "1.2", 0},
        {"1\u30022", "1.2", 0},
        {"1\u00a02", "1.2", 0},
        {"1\u30002", "1.2", 0},
        {"2.0\u00ab1\u00bb", "2.0(1)", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVUpdateCompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // The swapped comparison must give the opposite sign, and 0 must stay 0; a sort that uses
        // the function depends on this.
        EXPECT_EQ(OVUpdateCompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(VersionComparison, KindsOfCharacters) {
    struct Case {
        const char* character;
        ov::OVUpdateVersionCharacterKind kind;
    };
    // Some of these characters take several bytes in UTF-8, so the kind must come from the whole
    // character and not from its first byte.
    const Case cases[] = {
        {"7", ov::OVUpdateVersionCharacterDigit},
        {"b", ov::OVUpdateVersionCharacterLetter},
        {"\u00e9", ov::OVUpdateVersionCharacterLetter},
        {"\u4e00", ov::OVUpdateVersionCharacterLetter},
        {"+", ov::OVUpdateVersionCharacterLetter}, // a symbol, not punctuation
        {".", ov::OVUpdateVersionCharacterSeparator},
        {"-", ov::OVUpdateVersionCharacterSeparator},
        {"\u2013", ov::OVUpdateVersionCharacterSeparator}, // en dash
        {"\u2014", ov::OVUpdateVersionCharacterSeparator}, // em dash
        {"\u3002", ov::OVUpdateVersionCharacterSeparator}, // ideographic full stop
        {"\u00bf", ov::OVUpdateVersionCharacterSeparator}, // inverted question mark
        {"\n", ov::OVUpdateVersionCharacterSeparator},
        {"\u2028", ov::OVUpdateVersionCharacterSeparator},
        {"\u0085", ov::OVUpdateVersionCharacterSeparator},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ov::OVUpdateTypeOfVersionCharacter(c.character), c.kind) << c.character;
}

TEST(VersionComparison, SplitsSeparatorsOneByOne) {
    // Runs of digits or of letters stay together, but each separator is a part of its own, even
    // next to another one. Joining the parts gives back the input.
    EXPECT_EQ(ov::OVUpdateSplitVersionString("1..2"),
              (std::vector<std::string>{"1", ".", ".", "2"}));
    EXPECT_EQ(ov::OVUpdateSplitVersionString("10.4b12 (x)"),
              (std::vector<std::string>{"10", ".", "4", "b", "12", " ", "(", "x", ")"}));
    EXPECT_TRUE(ov::OVUpdateSplitVersionString("").empty());
}

TEST(VersionNumber, ParsesMajorMinorPatchWithSuffixes) {
    const auto rc = OVVersionNumber::versionNumberWithString("1.2rc1");
    EXPECT_EQ(rc.format(), OVVersionNumber::majorMinorPatch);
    EXPECT_EQ(rc.majorVersion(), 1u);
    EXPECT_EQ(rc.minorVersion(), 2u);
    EXPECT_EQ(rc.suffix(), OVVersionNumber::releaseCandidate);
    // The text form is normalised: "rc" is read as a release candidate but written as "fc", so
    // stringValue() need not repeat the input.
    EXPECT_EQ(rc.suffixString(), "fc");
    EXPECT_EQ(rc.suffixVersion(), 1u);
    EXPECT_EQ(rc.stringValue(), "1.2fc1");

    EXPECT_EQ(OVVersionNumber::versionNumberWithString("1.2.3").suffix(), OVVersionNumber::final);
    // An unknown suffix keeps the number parsed and its text available, while a component that is
    // not a number, as in "1.x.3", turns the whole text into free text.
    const auto odd = OVVersionNumber::versionNumberWithString("1.2.3x");
    EXPECT_EQ(odd.suffix(), OVVersionNumber::unrecognised);
    EXPECT_EQ(odd.suffixString(), "x");
    EXPECT_EQ(OVVersionNumber::versionNumberWithString("1.x.3").format(),
              OVVersionNumber::freeText);
    EXPECT_FALSE(OVVersionNumber::parseAsMajorMinorPatch("1.2.3 and more 4 5"));

    // Maturity, then suffix number; any parsed number sorts before free text.
    const char* ascending[] = {"1.2d1", "1.2a1", "1.2b1", "1.2b2",  "1.2rc1",
                               "1.2",   "1.2.1", "2.0",   "nightly"};
    // Compares neighbours only, so the table has to stay sorted from oldest to newest.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_EQ(OVVersionNumber::versionNumberWithString(ascending[i])
                      .compare(OVVersionNumber::versionNumberWithString(ascending[i + 1])),
                  ov::OVOrderedAscending)
            << ascending[i] << " vs " << ascending[i + 1];
}

TEST(AllowOnceEvery, RunsTheFirstCallAndThenAtMostOncePerInterval) {
    // The limiter's state lives with the caller and is passed by pointer. The default value must
    // let the first call run; the other four fall within the hour and are dropped.
    std::chrono::steady_clock::time_point last{};
    int runs = 0;
    for (int i = 0; i < 5; ++i)
        ov::OVUpdateAllowOnceEvery([&] { ++runs; }, &last, std::chrono::hours(1));
    EXPECT_EQ(runs, 1);
}

} // namespace
