#include "app/build/cratewright_usage_statistics.h"
#include "app/shell/update_hookup.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

namespace fs = std::filesystem;
using cw::CratewrightUsageStatistics;
using cw::UpdateHookup;

TEST(UpdateHookup, AnswersTheControllerWithLaunchAndPastWeeks) {
    bool firstLaunch = true;
    UpdateHookup hookup([&] { return firstLaunch; });
    EXPECT_TRUE(hookup.updaterIsRunningInReleaseVersion(hookup.controller()));
    EXPECT_EQ(hookup.currentConditionsForUpdating(hookup.controller())->launch, 1u);
    firstLaunch = false;
    EXPECT_EQ(hookup.currentConditionsForUpdating(hookup.controller())->launch, 2u);

    // Only finished weeks are sent; with none, an empty object still is.
    const std::int64_t now = CratewrightUsageStatistics::currentWeekKey();
    CratewrightUsageStatistics::saveWeeklyStats({{now, {4}}});
    auto parameters = hookup.feedParametersForUpdating(hookup.controller());
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->at("weeklyStats").asString(), "{}");
    CratewrightUsageStatistics::saveWeeklyStats({{now, {4}}, {202001, {2}}});
    parameters = hookup.feedParametersForUpdating(hookup.controller());
    EXPECT_EQ(nlohmann::json::parse(parameters->at("weeklyStats").asString()),
              nlohmann::json::parse(R"({"202001": {"numberOfPackagesBuilt": 2}})"));
}

TEST(UpdateHookup, CrashReportsAreTheFilesOfTheCrashesFolderOldestFirst) {
    const fs::path folder = fs::temp_directory_path() / "cw-hookup-crashes";
    fs::remove_all(folder);
    EXPECT_TRUE(UpdateHookup::pendingCrashReports(folder).empty()) << "no folder: none";
    fs::create_directories(folder / "a-folder");
    std::ofstream(folder / "first.crash") << "1";
    fs::last_write_time(folder / "first.crash",
                        fs::last_write_time(folder / "first.crash") - std::chrono::hours(1));
    std::ofstream(folder / "second.crash") << "2";
    EXPECT_EQ(UpdateHookup::pendingCrashReports(folder),
              (std::vector<fs::path>{folder / "first.crash", folder / "second.crash"}));
    fs::remove_all(folder);
}

} // namespace
