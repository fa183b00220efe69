/*
 * Drives the shared updater against an HTTP server on the loopback interface and checks what
 * callers, the delegate, the user defaults and the cache folder get to see. A check posts its
 * request to the server, whose handler records the body, waits at a gate and answers with the
 * status the test chose; the test runs the main queue until the callbacks have come. The updater
 * is one object for all tests, so the fixture resets its state and delegate around them. The
 * relevance rules at the end are static functions and need no server.
 */
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"
#include "platform/http/tests/loopback_http_server.h"
#include "testing/gate.h"
#include "update/tests/update_test_environment.h"
#include "update/update.h"
#include "update/update_feed.h"
#include "update/updater.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace {

using cw::testing::LoopbackHttpServer;
using namespace std::chrono;
namespace fs = std::filesystem;

// Counts the updater's calls and keeps the latest feed and error; a further result overwrites
// them, so `results` is what reveals a duplicate.
class RecordingDelegate : public ov::OVUpdaterDelegate {
public:
    std::optional<ov::PlistValue::Dictionary> feedParametersForUpdater(ov::OVUpdater&) override {
        ++parameterRequests;
        return ov::PlistValue::Dictionary{{"weeklyStats", "{}"}};
    }
    void updaterDidCheckForUpdate(ov::OVUpdater&, const std::shared_ptr<ov::OVUpdateFeed>& feed,
                                  const std::optional<ov::OVError>& error) override {
        ++results;
        lastFeed = feed;
        lastError = error;
    }
    int parameterRequests = 0;
    int results = 0;
    std::shared_ptr<ov::OVUpdateFeed> lastFeed;
    std::optional<ov::OVError> lastError;
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::test::resetUpdateState();
        // The handler uses the fixture's mutex, gate, bodies and status, so these have to exist
        // for as long as the server does.
        m_server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&
                                                                   request) {
            {
                // Recorded before the gate, so a held request already shows in bodies(). The lock
                // ends with this block: if it were kept while waiting, a test calling bodies()
                // during a hold would block and never reach release().
                std::lock_guard lock(m_mutex);
                m_bodies.push_back(request.body);
            }
            m_gate.waitUntilOpen();
            std::lock_guard lock(m_mutex);
            // Read after the gate has opened, so the answer carries the status in force at that
            // moment, not the one at the request's arrival.
            return LoopbackHttpServer::Response{m_status, "application/json", R"({"release": []})"};
        });
        updater().setFeedURL(m_server->origin() + "/feed");
        updater().setDelegate(nullptr);
    }
    void TearDown() override {
        // A test that fails between hold() and release() leaves a handler waiting; the gate is
        // opened first so that it can finish before the server goes away.
        release();
        updater().setDelegate(nullptr);
    }

    // Holds the feed's answers until release(), so that checks asked for meanwhile find the
    // first one still running.
    void hold() { m_gate.close(); }
    void release() { m_gate.open(); }

    static ov::OVUpdater& updater() { return ov::OVUpdater::sharedUpdater(); }

    // Returns a copy taken under the lock, because the handler may append at the same time.
    std::vector<std::string> bodies() {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }

    std::mutex m_mutex;
    cw::testing::Gate m_gate;
    std::vector<std::string> m_bodies;
    int m_status = 200;
    // Declared last and so destroyed first, while the members its handler uses still exist.
    std::unique_ptr<LoopbackHttpServer> m_server;
};

// Two checks by hand and one automatic check overlap. They must share one request: both callers
// get the same feed, and the delegate is asked for parameters once and told the result once.
TEST_F(UpdaterTest, ACheckAskedForWhileOneRunsGetsThatChecksResult) {
    RecordingDelegate delegate;
    updater().setDelegate(&delegate);
    int first = 0;
    int second = 0;
    std::shared_ptr<ov::OVUpdateFeed> firstFeed;
    std::shared_ptr<ov::OVUpdateFeed> secondFeed;
    // Has to come before the first check; otherwise the server could answer before the second one
    // is asked for.
    hold();
    updater().checkForUpdate([&](const auto& feed, const auto&) {
        ++first;
        firstFeed = feed;
    });
    EXPECT_TRUE(updater().isChecking());
    updater().checkForUpdate([&](const auto& feed, const auto&) {
        ++second;
        secondFeed = feed;
    });
    // Joins the running check as well: it adds neither a request nor a second call to the
    // delegate.
    updater().autocheckForUpdate();
    release();
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] { return first && second && delegate.results; }));
    // Proves that no second result comes: there is no event for "never", so the main queue runs
    // for a short while to give one its chance.
    ov::MainQueue::runFor(milliseconds(200));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(delegate.results, 1);
    // Compares pointers: both callers get the very same feed object, not two equal ones. The next
    // line rules out that both are null.
    EXPECT_EQ(firstFeed, secondFeed);
    EXPECT_TRUE(firstFeed);
    EXPECT_EQ(bodies().size(), 1u);
    EXPECT_EQ(delegate.parameterRequests, 1);
    EXPECT_FALSE(updater().isChecking());
    EXPECT_TRUE(updater().lastUpdateCheckDate());
}

// The two dates follow different rules. The profile's date is stored once the profile has been
// sent, even if the server answers with an error; the date of the last check is stored only after
// a check that succeeds.
TEST_F(UpdaterTest, TheProfileIsSentAtMostOnceAWeekAndAFailedCheckKeepsTheLastCheckDate) {
    updater().setSendsSystemProfile(true);
    m_status = 500;
    bool done = false;
    std::optional<ov::OVError> error;
    updater().checkForUpdate([&](const auto&, const auto& failure) {
        error = failure;
        done = true;
    });
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->failureReason(), "An http status of 500 occurred when accessing the feed.");
    EXPECT_FALSE(updater().lastUpdateCheckDate());
    const auto profileDate =
        ov::UserDefaults::standard().date(ov::OVUpdatePrefLastSystemProfileDateKey);
    ASSERT_TRUE(profileDate);
    ASSERT_EQ(bodies().size(), 1u);
    EXPECT_TRUE(nlohmann::json::parse(bodies()[0]).contains("systemProfile"));

    m_status = 200;
    // Without this reset the wait below would end at once, on the first check's flag.
    done = false;
    updater().checkForUpdate([&](const auto&, const auto&) { done = true; });
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] { return done; }));
    ASSERT_EQ(bodies().size(), 2u);
    // The profile's date was stored moments ago by the failed check, so this request goes out with
    // an empty body.
    EXPECT_TRUE(bodies()[1].empty()) << "a second profile within the week";
    EXPECT_TRUE(updater().lastUpdateCheckDate());
}

TEST_F(UpdaterTest, TheTimerExistsOnlyForAutomaticChecksWithAnInterval) {
    updater().setAutomaticallyChecksForUpdates(true);
    updater().setUpdateCheckInterval(3600);
    // The tests poll for the timer while running the main queue, since it need not exist yet when
    // the setters return.
    EXPECT_TRUE(ov::test::runMainQueueUntil([] { return updater().hasCheckTimer(); }));
    // An interval of zero means no timer, even though automatic checks are still switched on.
    updater().setUpdateCheckInterval(0);
    EXPECT_TRUE(ov::test::runMainQueueUntil([] { return !updater().hasCheckTimer(); }));
    updater().setUpdateCheckInterval(3600);
    // Switched off before the main queue has run, so work left over from the line above must go by
    // the newest setting and not create the timer.
    updater().setAutomaticallyChecksForUpdates(false);
    // Proves that no timer is made: the main queue runs for a short while, so that a timer set
    // up later from it would show.
    ov::MainQueue::runFor(milliseconds(20));
    EXPECT_FALSE(updater().hasCheckTimer());
}

TEST_F(UpdaterTest, SettingsLiveInTheUserDefaults) {
    // Clearing the address removes the key from the defaults altogether, instead of storing an
    // empty text.
    updater().setFeedURL(std::nullopt);
    EXPECT_FALSE(updater().feedURL());
    EXPECT_FALSE(ov::UserDefaults::standard().object(ov::OVUpdatePrefFeedURLKey));
    updater().setAutomaticallyDownloadsUpdates(true);
    // Uses the key's literal text, so a change to the stored name, which would lose the users'
    // setting, fails here.
    EXPECT_TRUE(ov::UserDefaults::standard().boolean("OVUpdateAutomaticallyDownloadsUpdates"));

    const std::string id = ov::OVUpdater::anonymousUUID();
    // 32 hexadecimal digits and 4 hyphens, the first hyphen after eight digits. Letters must be
    // upper case, and asking again must give the same identifier.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(ov::OVUpdater::anonymousUUID(), id);
}

TEST_F(UpdaterTest, TheCacheFolderIsPrivate) {
    const fs::path folder = updater().updateCacheDirectoryFilePath();
    EXPECT_EQ(folder, ov::test::testHome() / "cache/com.orvanegroup.update-tests/OVUpdater");
    // This call creates the folder; updateCacheDirectoryFilePath() is only asked for the path.
    EXPECT_EQ(updater().preparedUpdateCacheDirectory(), folder);
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Open to other accounts: refused, and left as it is.
    ::chmod(folder.c_str(), 0777);
    // The cast discards the returned path, as only the exception matters here.
    EXPECT_THROW((void)updater().preparedUpdateCacheDirectory(), ov::OVError);
    ::chmod(folder.c_str(), 0700);

    // A link planted in its place is refused, even when it leads to a private folder.
    fs::remove_all(folder);
    const fs::path elsewhere = ov::test::testHome() / "elsewhere";
    fs::create_directories(elsewhere);
    // The link's target has mode 0700, so a check that followed the link would find nothing to
    // object to. Only looking at the link itself can refuse it.
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_THROW((void)updater().preparedUpdateCacheDirectory(), ov::OVError);
    // Removes the link, not the folder it leads to.
    fs::remove(folder);
}

TEST_F(UpdaterTest, AFolderOfAnotherAccountIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a folder's owner needs root";
    const fs::path folder = updater().updateCacheDirectoryFilePath();
    fs::create_directories(folder);
    // Private mode first, so that the owner is the only thing left to refuse.
    fs::permissions(folder, fs::perms::owner_all);
    // Any owner other than the running root user would do.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_THROW((void)updater().preparedUpdateCacheDirectory(), ov::OVError);
    fs::remove_all(folder);
}

TEST(UpdaterRelevance, ConditionsAndBuildsDecideWhichItemsApply) {
    // Sets only the conditions it is given; the others stay empty. The dereferenced temporary in
    // the checks below lives until the full expression ends.
    const auto update = [](const std::string& build, std::optional<std::string> minBuild = {},
                           std::optional<std::string> maxSystem = {}) {
        auto result = std::make_shared<ov::OVUpdate>();
        result->version = build;
        result->conditions.minimumAppBuild = std::move(minBuild);
        result->conditions.maximumSystemVersion = std::move(maxSystem);
        return result;
    };
    EXPECT_TRUE(ov::OVUpdater::isItemRelevantForAppBuild(*update("201"), "200"));
    // The build must be newer than the running one; an equal build is no update.
    EXPECT_FALSE(ov::OVUpdater::isItemRelevantForAppBuild(*update("200"), "200"));
    EXPECT_FALSE(ov::OVUpdater::isItemRelevantForAppBuild(*update("300", "250"), "200"));
    EXPECT_TRUE(ov::OVUpdater::isItemRelevantForAppBuild(*update("300", "200"), "200"));
    // The running system 12.0.0 is above the maximum of 11.9.
    EXPECT_FALSE(ov::OVUpdater::isItemRelevantForOSVersion(*update("1", {}, "11.9"), "12.0.0"));

    // A post has no build to compare, so its conditions alone decide: 200 reaches the minimum of
    // 150, 100 does not.
    ov::OVUpdatePost post;
    post.conditions.minimumAppBuild = "150";
    EXPECT_TRUE(ov::OVUpdater::isItemRelevantForAppBuild(post, "200"));
    EXPECT_FALSE(ov::OVUpdater::isItemRelevantForAppBuild(post, "100"));
}

} // namespace
