#include "tool/cratewright_usage_statistics.h"

#include <ctime>
#include <gtest/gtest.h>

namespace cw {
namespace {

std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(CratewrightUsageStatistics, WeekKeyUsesTheYearTheWeekBelongsTo) {
    struct Case {
        int year, month, day;
        std::int64_t key;
    };
    const Case cases[] = {
        {2026, 12, 17, 202651},
        // Monday of the week that holds 1 January 2026: counted into 2026, not 2025.
        {2025, 12, 29, 202601},
        {2025, 12, 31, 202601},
        {2026, 1, 1, 202601},
        // 2026 has 53 weeks, and its last week runs into January 2027.
        {2026, 12, 31, 202653},
        {2027, 1, 3, 202653},
        {2027, 1, 4, 202701},
        // Early January can belong to the year before.
        {2021, 1, 1, 202053},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CratewrightUsageStatistics::weekKey(localNoon(c.year, c.month, c.day)), c.key)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

} // namespace
} // namespace cw
