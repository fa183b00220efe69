/*
 * Checks how a system version is read from text, written back, compared and looked up in the
 * environment. Two readers stand side by side: a lenient one that turns unreadable parts into 0
 * and gives nothing for blank text, and a strict one that accepts one to three plain decimal
 * numbers or refuses the whole text. Comparisons use full 64-bit fields and may leave out the
 * patch. The last test changes an environment variable of the process and unsets it when done.
 */
#include "foundation/operating_system_version.h"

#include <cstdlib>
#include <gtest/gtest.h>

using ov::OperatingSystemVersion;

namespace {

TEST(OperatingSystemVersion, ReadsTextPartByPart) {
    struct Case {
        const char* text;
        std::optional<OperatingSystemVersion> expected;
    } cases[] = {
        {"13", OperatingSystemVersion(13, 0, 0)},
        {"13.2", OperatingSystemVersion(13, 2, 0)},
        {"13.2.1", OperatingSystemVersion(13, 2, 1)},
        {"  13.2 \n", OperatingSystemVersion(13, 2, 0)},
        {"\xC2\xA0"
         "13.2\r\n",
         OperatingSystemVersion(13, 2, 0)}, // no-break space, CR LF
        {"13.2.1.7", OperatingSystemVersion(13, 2, 1)},
        {"13..1", OperatingSystemVersion(13, 0, 1)},
        {"13.x", OperatingSystemVersion(13, 0, 0)},
        {"abc", OperatingSystemVersion(0, 0, 0)},
        {"13. 2", OperatingSystemVersion(13, 0, 0)},
        {"+14.-1", OperatingSystemVersion(14, -1, 0)},
        {"+-1.2", OperatingSystemVersion(0, 2, 0)},
        {"-.3", OperatingSystemVersion(0, 3, 0)},
        {"9223372036854775807.-9223372036854775808",
         OperatingSystemVersion(INT64_MAX, INT64_MIN, 0)},
        {"9223372036854775808.1", OperatingSystemVersion(0, 1, 0)}, // beyond 64 bits
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(OperatingSystemVersion::fromString(c.text), c.expected)
            << "case " << i << ": '" << c.text << "'";
    }
}

// The strict reader refuses signs, white space, empty parts and a fourth part, but allows leading
// zeros: "010.15" is 10.15.0. The limit goes by digits and not by value: 1234567890123456789 would
// fit in 64 bits, yet its 19 digits are refused.
TEST(OperatingSystemVersion, ReadsTheStrictFormOnly) {
    using V = ov::OperatingSystemVersion;
    const struct {
        const char* text;
        std::optional<V> version;
    } cases[] = {
        {"10.15.0", V(10, 15, 0)},
        {"11", V(11, 0, 0)},
        {"10.9", V(10, 9, 0)},
        {"010.15", V(10, 15, 0)},
        {"1234567", V(1234567, 0, 0)},
        {"999999999999999999.1.999999999999999999",
         V(999999999999999999, 1, 999999999999999999)}, // 18 digits: the most that always fit
        {"1.1234567890123456789", std::nullopt},
        {"", std::nullopt},
        {"10.", std::nullopt},
        {".10", std::nullopt},
        {"10..1", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {" 10", std::nullopt},
        {"10\n", std::nullopt},
        {"-1", std::nullopt},
        {"+13", std::nullopt},
        {"10.x", std::nullopt},
        {"13,2", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(V::fromDottedDecimal(cases[i].text), cases[i].version)
            << "case " << i << ": " << cases[i].text;
}

TEST(OperatingSystemVersion, WritesThreeNumbersThatReadBack) {
    // Reading back goes through the lenient reader because the strict one refuses the sign of -1.
    for (const auto& version : {OperatingSystemVersion(13, 2, 0), OperatingSystemVersion(10, 15, 7),
                                OperatingSystemVersion(-1, 0, 3)}) {
        EXPECT_EQ(OperatingSystemVersion::fromString(version.string()), version);
    }
    EXPECT_EQ(OperatingSystemVersion(13, 2, 0).string(), "13.2.0");
    EXPECT_EQ(OperatingSystemVersion(10, 15, 7).string(), "10.15.7");
    EXPECT_EQ(OperatingSystemVersion(-1, 0, 3).string(), "-1.0.3");
}

// When no patch is given, both sides are compared on major and minor alone, so 13.2.5 is neither
// after nor before 13.2.
TEST(OperatingSystemVersion, ComparesFullIntegersFieldByField) {
    const OperatingSystemVersion v1325(13, 2, 5);
    EXPECT_TRUE(v1325.is(13, 2)); // no patch: major and minor only
    EXPECT_FALSE(v1325.is(13, 2, 0));
    EXPECT_FALSE(v1325.isAfter(13, 2)); // equal when patches are left out
    EXPECT_TRUE(v1325.isAfter(13, 2, 4));
    EXPECT_TRUE(v1325.isAtLeast(13, 2, 1));
    EXPECT_FALSE(v1325.isBefore(13, 2));
    // The first field that differs decides: 9.99.99 comes before 10.0 although 99 is greater than
    // 0.
    EXPECT_TRUE(OperatingSystemVersion(13, 6, 9).isBefore(14, 0, 0));
    EXPECT_TRUE(OperatingSystemVersion(9, 99, 99).isBefore(10, 0));

    // Components are not reduced modulo 256: 256.0.0 is later than 0.0.0 and 1.0.0 is not 257.0.0.
    const OperatingSystemVersion v256(256, 0, 0);
    EXPECT_FALSE(v256.is(0, 0, 0));
    EXPECT_TRUE(v256.isAfter(255, 255, 255));
    EXPECT_FALSE(OperatingSystemVersion(1, 0, 0).is(257, 0));
    // 4294967296 is 2^32 and would wrap to 0 in a 32-bit field, which would make this comparison
    // false.
    EXPECT_TRUE(OperatingSystemVersion(4294967296, 0, 0).isAfter(4294967295, 0));
    EXPECT_FALSE(v256.isEqual(OperatingSystemVersion(0, 0, 0)));
    EXPECT_TRUE(v256.isEqual(OperatingSystemVersion(256, 0, 0)));
    EXPECT_TRUE(OperatingSystemVersion(-1, 0, 0).isBefore(0, 0));
}

TEST(OperatingSystemVersion, TellsVersionTextFromTextThatOnlyReadsAsOne) {
    // The strict form with white space around it; the strict table above covers the rest.
    const std::pair<const char*, bool> cases[] = {
        {"13", true},
        {" 13.2.1\n", true},
        {"\xC2\xA0"
         "999999999999999999\r\n",
         true},
        {"", false},
        {"  ", false},
        {"13 .2", false},
        {" 1.2.3.4 ", false},
        {"1234567890123456789", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ov::isVersionText(text), expected) << "\"" << text << "\"";
}

// The variable is cleared first because a value inherited from the calling environment would hide
// the default. It belongs to the whole process, so it is cleared again at the end for tests that
// run later.
TEST(OperatingSystemVersion, RunningVersionIsASettingWithADefault) {
    ::unsetenv("CRATEWRIGHT_OS_VERSION");
    EXPECT_EQ(ov::OSVersion(), ov::kDefaultOSVersion);
    ::setenv("CRATEWRIGHT_OS_VERSION", "12.7", 1);
    EXPECT_EQ(ov::OSVersion(), OperatingSystemVersion(12, 7, 0)); // read anew at every use
    ::setenv("CRATEWRIGHT_OS_VERSION", "  ", 1);
    // Blank text yields no version, so a variable that is set but blank counts as one that is not
    // set.
    EXPECT_EQ(ov::OSVersion(), ov::kDefaultOSVersion);
    ::unsetenv("CRATEWRIGHT_OS_VERSION");
}

} // namespace
