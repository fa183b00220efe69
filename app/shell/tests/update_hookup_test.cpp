/*
 * Checks what the update hookup tells the update controller: the launch condition, the feed
 * parameters, the pending crash reports, and the alert for a build without a feed. The hookup
 * learns about the first launch through a callback, while the weekly statistics, the dialogs and
 * the feed address are shared state outside it. The tests set that state before they ask, and the
 * last one puts the dialogs and the address back.
 */
#include "app/build/cratewright_usage_statistics.h"
#include "app/shell/update_hookup.h"
#include "appkit/tests/scripted_dialogs.h"
#include "update/updater.h"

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
    // The lambda holds the variable by reference, so flipping it below changes the answer of this
    // same hookup from 1 to 2.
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
    // The entry under the current key stays out again; only the count saved under 202001 comes
    // back.
    CratewrightUsageStatistics::saveWeeklyStats({{now, {4}}, {202001, {2}}});
    parameters = hookup.feedParametersForUpdating(hookup.controller());
    // Comparing parsed JSON keeps the check independent of spacing in the string.
    EXPECT_EQ(nlohmann::json::parse(parameters->at("weeklyStats").asString()),
              nlohmann::json::parse(R"({"202001": {"numberOfPackagesBuilt": 2}})"));
}

TEST(UpdateHookup, CrashReportsAreTheFilesOfTheCrashesFolderOldestFirst) {
    const fs::path folder = fs::temp_directory_path() / "cw-hookup-crashes";
    // The folder name is fixed, so leftovers of an earlier run must go before the check for a
    // missing folder.
    fs::remove_all(folder);
    EXPECT_TRUE(UpdateHookup::pendingCrashReports(folder).empty()) << "no folder: none";
    // Makes the crashes folder and a subfolder in one call; the subfolder must not be listed as a
    // report.
    fs::create_directories(folder / "a-folder");
    std::ofstream(folder / "first.crash") << "1";
    // Files written back to back can get equal times; an hour's difference makes the expected
    // order certain.
    fs::last_write_time(folder / "first.crash",
                        fs::last_write_time(folder / "first.crash") - std::chrono::hours(1));
    std::ofstream(folder / "second.crash") << "2";
    EXPECT_EQ(UpdateHookup::pendingCrashReports(folder),
              (std::vector<fs::path>{folder / "first.crash", folder / "second.crash"}));
    fs::remove_all(folder);
}

// A build without a feed address: Check for Updates explains it in words, and with an address it
// goes to the update controller instead.
TEST(UpdateHookup, WithoutAFeedCheckForUpdatesSaysThereIsNone) {
    auto dialogs = std::make_unique<ov::ScriptedDialogs>();
    // Kept because ownership moves to the shared slot on the next line; the pointer is good until
    // the previous dialogs return.
    ov::ScriptedDialogs* scripted = dialogs.get();
    std::unique_ptr<ov::Dialogs> previous = ov::Dialogs::setShared(std::move(dialogs));
    ov::OVUpdater& updater = ov::OVUpdater::sharedUpdater();
    const std::optional<std::string> saved = updater.feedURL();
    updater.setFeedURL(std::nullopt);
    UpdateHookup hookup([] { return false; });
    EXPECT_FALSE(UpdateHookup::hasUpdateFeed());
    // The answer has to be queued before the check asks its question.
    scripted->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
    hookup.checkForUpdate();
    ASSERT_EQ(scripted->asked().size(), 1u);
    EXPECT_EQ(scripted->asked()[0].text,
              QStringLiteral("Cratewright can\u2019t check for updates."));
    EXPECT_TRUE(scripted->asked()[0].informativeText.contains(QStringLiteral("no update feed")));
    EXPECT_FALSE(scripted->asked()[0].informativeText.contains(QStringLiteral("URL")));
    EXPECT_TRUE(scripted->unexpected().empty());

    updater.setFeedURL("https://example.com/feed.json");
    EXPECT_TRUE(UpdateHookup::hasUpdateFeed());
    updater.setFeedURL(saved);
    ov::Dialogs::setShared(std::move(previous));
}

} // namespace
