/*
 * Drives a real AppDelegate through launches, debug logging changes and finished builds, and
 * checks what each leaves behind. The tests share process-wide state: the user defaults, the log
 * file, the main queue and the shared workspace. SetUp therefore clears the stored keys and the
 * log, and a test that installs its own hooks removes them at its end. Effects of a changed
 * preference or build status arrive through the main queue, so it has to run before they are
 * checked.
 */
#include "app/build/cratewright_usage_statistics.h"
#include "app/shell/app_delegate.h"
#include "appkit/main_queue_driver.h"
#include "appkit/workspace.h"
#include "foundation/bundle.h"
#include "foundation/main_queue.h"
#include "foundation/preference.h"
#include "foundation/standard_paths.h"
#include "foundation/user_defaults.h"
#include "logging/ov_log.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace cw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a missing log fails the text searches
// instead of throwing.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::installQtMainQueueDriver();
        auto& defaults = ov::UserDefaults::standard();
        defaults.remove(AppDelegate::kApplicationVersionAtLastLaunchKey);
        defaults.remove(AppDelegate::kDebugLoggingKey);
        // The log is appended to, so text from an earlier test would otherwise reach this one's
        // comparisons. A missing file is no error here.
        fs::remove(AppDelegate::debugLogFile());
    }
    void TearDown() override {
        // The test body's delegates are already destroyed; what they left queued runs now, while
        // the driver is still installed.
        ov::MainQueue::runFor(20ms);
        ov::uninstallQtMainQueueDriver();
    }
    static void setDebugLogging(std::optional<std::int64_t> value) {
        ov::OptionalPref<std::int64_t>(AppDelegate::kDebugLoggingKey).setValue(value);
        ov::MainQueue::runFor(20ms); // observers run on the main queue
    }
};

TEST_F(AppDelegateTest, FirstLaunchIsRecordedOnce) {
    {
        // The inner scope destroys this delegate before the second launch, so the two never exist
        // together.
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        EXPECT_TRUE(delegate.isFirstLaunch);
        EXPECT_EQ(
            ov::UserDefaults::standard().string(AppDelegate::kApplicationVersionAtLastLaunchKey),
            ov::Bundle::main().bundleVersion());
        EXPECT_EQ(&AppDelegate::shared(), &delegate);
    }
    // Any stored version, also an older one, makes a later launch not the first.
    ov::UserDefaults::standard().set(AppDelegate::kApplicationVersionAtLastLaunchKey, "1");
    AppDelegate later;
    later.applicationWillFinishLaunching();
    EXPECT_FALSE(later.isFirstLaunch);
    EXPECT_EQ(ov::UserDefaults::standard().string(AppDelegate::kApplicationVersionAtLastLaunchKey),
              ov::Bundle::main().bundleVersion());
}

TEST_F(AppDelegateTest, DebugLoggingFollowsThePreference) {
    const fs::path logFile = AppDelegate::debugLogFile();
    EXPECT_EQ(logFile.parent_path(), ov::desktopFolder());
    EXPECT_EQ(logFile.filename(), "Cratewright Log.txt");

    // A value stored by an earlier run takes effect at launch.
    ov::UserDefaults::standard().set(AppDelegate::kDebugLoggingKey,
                                     ov::PlistValue(std::int64_t{1}));
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    ov::MainQueue::runFor(20ms);
    ASSERT_EQ(delegate.applicationOVLogFileURL(), logFile);
    // The log is read back through the file system, so pending output must be written out first.
    OVLogFlush();
    const std::string started = readAll(logFile);
    EXPECT_NE(started.find("Cratewright " + ov::Bundle::main().bundleVersion().value_or("???")),
              std::string::npos);
    EXPECT_NE(started.find("System: "), std::string::npos);

    // Unknown values and the value in effect change nothing; nothing is logged again.
    setDebugLogging(7);
    setDebugLogging(1);
    OVLogFlush();
    // The preference went from 1 to 7 and back to 1. Had 7 stopped the logging, the return to 1
    // would have started it again and lengthened the file.
    EXPECT_EQ(readAll(logFile), started);
    EXPECT_EQ(delegate.applicationOVLogFileURL(), logFile);

    OVLog(5, "while on");
    setDebugLogging(0);
    EXPECT_FALSE(delegate.applicationOVLogFileURL());
    OVLog(5, "after off");
    OVLogFlush();
    const std::string stopped = readAll(logFile);
    EXPECT_NE(stopped.find("while on"), std::string::npos);
    EXPECT_EQ(stopped.find("after off"), std::string::npos);
    EXPECT_TRUE(fs::exists(logFile));

    // Back on: the file is appended to.
    setDebugLogging(2);
    OVLogFlush();
    // With position 0, rfind can match only at the start, so the result is 0 exactly when the
    // earlier text is still an untouched prefix.
    EXPECT_EQ(readAll(logFile).rfind(stopped, 0), 0u);
    setDebugLogging(std::nullopt);
    EXPECT_FALSE(delegate.applicationOVLogFileURL());
}

TEST_F(AppDelegateTest, BuildsEndWithADesktopNotificationAndACount) {
    auto workspace = std::make_unique<ov::RecordingWorkspace>();
    // Ownership moves to setShared() below; this pointer is for reading the requests until the
    // shared workspace is replaced at the end.
    ov::RecordingWorkspace* recording = workspace.get();
    ov::Workspace::setShared(std::move(workspace));
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    // Taken as a baseline because the stored statistics may already hold builds from this week.
    const auto countBefore =
        CratewrightUsageStatistics::loadWeeklyStats()[CratewrightUsageStatistics::currentWeekKey()]
            .numberOfPackagesBuilt;

    PkgInstaller installer;
    std::shared_ptr<BuildProcess> failed = BuildProcess::make(installer, "/tmp/Broken.pkg");
    failed->setStatus(BuildProcessStatus::failed);
    std::shared_ptr<BuildProcess> done = BuildProcess::make(installer, "/tmp/Hello.pkg");
    done->setStatus(BuildProcessStatus::done);
    ov::MainQueue::runFor(30ms);

    // Requests come in the order of the status changes, the failed build first, and name only the
    // last part of the path: "/tmp/Broken.pkg" gives "Broken.pkg".
    ASSERT_EQ(recording->requests().size(), 2u);
    EXPECT_EQ(recording->requests()[0].kind, QStringLiteral("notify"));
    EXPECT_EQ(recording->requests()[0].first, QStringLiteral("Build Failed"));
    EXPECT_EQ(recording->requests()[0].second, QStringLiteral("Failed to build Broken.pkg"));
    EXPECT_EQ(recording->requests()[1].first, QStringLiteral("Build Succeeded"));
    EXPECT_EQ(recording->requests()[1].second, QStringLiteral("Finished building Hello.pkg"));
    // Two builds ended but only the successful one counts: from 5, the total becomes 6, not 7.
    EXPECT_EQ(
        CratewrightUsageStatistics::loadWeeklyStats()[CratewrightUsageStatistics::currentWeekKey()]
            .numberOfPackagesBuilt,
        countBefore + 1);
    // These hooks are static and would outlast this test's delegate, so they are cleared before
    // another test sets a build's status.
    BuildProcess::setUserNotifier(nullptr);
    BuildProcess::setPackageBuiltRecorder({});
    ov::Workspace::setShared(nullptr);
}

} // namespace
} // namespace cw
