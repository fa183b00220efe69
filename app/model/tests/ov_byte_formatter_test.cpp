/*
 * Checks the conversion between byte counts and text with units, in both directions. Units step by
 * 1024, and a count moves to the next unit only when it exceeds 1024 of the current one: 1024
 * stays in Bytes, 1025 becomes 1 KB.
 */
#include "app/model/ov_byte_formatter.h"

#include <gtest/gtest.h>

namespace {

TEST(OVByteFormatter, WritesCountsWithTheLargestFittingUnit) {
    cw::OVByteFormatter formatter;
    // 1280 / 1024 is 1.25, which rounds to 1.2. GB is the last unit, so 2^50 gives 2^50 / 2^30 =
    // 1048576 GB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 Bytes"},       {1024, "1024 Bytes"},       {1025, "1 KB"},
        {1536, "1.5 KB"},     {1048576, "1024 KB"},       {1048577, "1 MB"},
        {5ull << 30, "5 GB"}, {1ull << 50, "1048576 GB"}, {1280, "1.2 KB"}, // half to even
    };
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(formatter.stringForObjectValue(count), text) << count;
    }
    formatter.setNumberFormat("#,##0.00");
    EXPECT_EQ(formatter.stringForObjectValue(1536), "1.50 KB");
    EXPECT_EQ(formatter.stringForObjectValue(1ull << 50), "1,048,576.00 GB");
    EXPECT_EQ(formatter.numberFormat(), "#,##0.00");
}

TEST(OVByteFormatter, ReadsCountsWithOrWithoutUnits) {
    cw::OVByteFormatter formatter;
    // A number without a unit counts as megabytes: 3 gives 3 * 1048576 = 3145728. A negative
    // amount becomes 0 and still counts as a success.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1.5 kb", 1536},
        {"2 B", 2},
        {"7 bytes", 7},
        {"3", 3145728},
        {" 1 GB and more", 1073741824},
        {"2MB", 2097152},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-4 KB", 0},
    };
    for (const auto& [text, count] : cases) {
        std::string error;
        EXPECT_EQ(formatter.getObjectValue(text, &error), count) << text;
        EXPECT_EQ(error, count ? "" : "Couldn't convert to bytes") << text;
    }
    std::int64_t slot = 42;
    EXPECT_FALSE(formatter.getInteger(&slot, "abc"));
    EXPECT_EQ(slot, 42) << "untouched on failure";
    EXPECT_TRUE(formatter.getInteger(&slot, "1 KB"));
    EXPECT_EQ(slot, 1024);
    // This form has no way to report failure: unreadable text and a real zero both give 0.
    EXPECT_EQ(formatter.integerForString("abc"), 0);
}

} // namespace
