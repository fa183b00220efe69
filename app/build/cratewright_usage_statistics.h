// The weekly count of packages built, kept under "weeklyStats" in the application's defaults
// domain so that the application's builds and the tool's builds add to one count.
//
// Any thread. Nothing here fails towards its caller: a value that cannot be read counts as no
// statistics, and a count that cannot be stored is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace cw {

struct CratewrightUsageStatisticsWeeklyStats {
    std::uint64_t numberOfPackagesBuilt = 0;

    bool operator==(const CratewrightUsageStatisticsWeeklyStats&) const = default;
};

class CratewrightUsageStatistics {
public:
    using WeeklyStats = std::map<std::int64_t, CratewrightUsageStatisticsWeeklyStats>;

    // The defaults domain and key the statistics live in.
    static constexpr const char* kDefaultsDomain = "com.orvanegroup.cratewright";
    static constexpr const char* kWeeklyStatsKey = "weeklyStats";

    // The week of `time` in local time as year * 100 + week, both of the ISO week date: the days
    // of a week always share one key, also across the turn of the year (2025-12-29 is 202601).
    [[nodiscard]] static std::int64_t weekKey(std::chrono::system_clock::time_point time);
    [[nodiscard]] static std::int64_t currentWeekKey();

    // The stored statistics; empty when nothing usable is stored.
    [[nodiscard]] static WeeklyStats loadWeeklyStats();
    // Replaces the stored statistics.
    static void saveWeeklyStats(const WeeklyStats& stats);

    // Adds one to the current week's count in one locked read-modify-write of the domain, so that
    // a build finishing in another process at the same moment loses no count.
    static void recordPackageBuilt();

    // The counts of the weeks before the current one as the JSON text of the stored format, for
    // the update feed request ("{}" without any); none when it cannot be made.
    [[nodiscard]] static std::optional<std::string> weeklyStatsFeedParameter();
};

} // namespace cw
