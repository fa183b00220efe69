/*
 * Runs the controller against an HTTP server on the loopback interface and checks what it asks of
 * its windows, without a display. RecordingWindows notes each request and gives prepared answers,
 * and Delegate supplies the host's side. The updater, the installer client and the main queue are
 * shared by the whole process, so the fixture resets the update state before each test and the
 * tests run the queue themselves to let checks proceed. The server's handler runs off the test's
 * thread; m_mutex guards what both use, and m_gate lets a test hold back the feed.
 */
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"
#include "platform/http/tests/loopback_http_server.h"
#include "testing/gate.h"
#include "update/standard_update_controller.h"
#include "update/tests/update_test_environment.h"
#include "update/update_installer_client.h"

#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace {

using cw::testing::LoopbackHttpServer;
using namespace std::chrono;

// Windows that note what the controller asked of them; the checking panel is not modal here.
class RecordingWindows : public ov::OVUpdateControllerWindows {
public:
    // Returns at once with the panel still marked visible, so only a call of closeCheckingPanel()
    // can clear the mark. That lets a test see whether the controller closed the panel.
    int runCheckingPanel() override {
        ++checkingPanelRuns;
        checkingPanelVisible = true;
        return 0;
    }
    bool isCheckingPanelVisible() const override { return checkingPanelVisible; }
    void closeCheckingPanel() override { checkingPanelVisible = false; }
    void showUpToDateInCheckingPanel() override { ++upToDate; }
    void showAlert(const std::string& message, const std::string&) override {
        alerts.push_back(message);
    }
    void presentError(const ov::OVError& error, bool) override {
        errors.push_back(error.description());
    }
    void showUpdatePanel(const std::shared_ptr<ov::OVUpdateTrack>&,
                         const std::shared_ptr<ov::OVUpdateTrack>&,
                         const std::shared_ptr<ov::OVUpdate>& recommended, bool) override {
        // Notes the feed's "build", not its "version": the fixture's update appears here as "300",
        // not "3.0".
        shownUpdates.push_back(recommended->version);
    }
    int showPosts(const ov::OVUpdatePostList& posts, bool atQuit) override {
        for (const auto& post : posts)
            shownPosts.push_back(post->title + (atQuit ? " (at quit)" : ""));
        return postsAnswer;
    }
    // Kept until the test answers.
    void confirmMoveFromReadOnlyVolume(const std::string& message, const std::string&,
                                       std::function<void(bool move)> answered) override {
        alerts.push_back(message);
        // Nothing is answered inside the call, so a test can look at the state between the
        // question and the answer.
        moveAnswer = std::move(answered);
    }

    int checkingPanelRuns = 0;
    bool checkingPanelVisible = false;
    int upToDate = 0;
    // What showPosts() answers: 1 keeps the posts for another showing, 0 lets them go.
    int postsAnswer = 0;
    // Takes the messages of showAlert() and of the read-only volume complaint alike, so its size
    // counts both.
    std::vector<std::string> alerts;
    std::vector<std::string> errors;
    std::vector<std::string> shownUpdates;
    std::vector<std::string> shownPosts;
    std::function<void(bool move)> moveAnswer;
};

class Delegate : public ov::OVStandardUpdateControllerDelegate {
public:
    bool updaterIsRunningInReleaseVersion(ov::OVStandardUpdateController&) override { return true; }
    std::optional<ov::OVUpdateCurrentConditions>
    currentConditionsForUpdating(ov::OVStandardUpdateController&) override {
        ov::OVUpdateCurrentConditions conditions;
        conditions.launch = ov::OVUpdateConditionLaunchNotFirst;
        return conditions;
    }
    void updateInterfaceForUpdateControllerStatus(ov::OVStandardUpdateController&) override {}
    std::optional<ov::PlistValue::Dictionary>
    feedParametersForUpdating(ov::OVStandardUpdateController&) override {
        // The key serves as a marker: a test looks for it in the request body to prove that the
        // delegate's parameters travel through the controller to the server.
        return ov::PlistValue::Dictionary{{"weeklyStats", "{}"}};
    }
};

class StandardUpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::test::resetUpdateState();
        m_server = std::make_unique<LoopbackHttpServer>(
            [this](const LoopbackHttpServer::Request& request) {
                {
                    // The request is noted before the gate, so a check that is being held already
                    // counts in requests(). The lock ends with this block; kept during the wait,
                    // it would block a test calling requests() before it opens the gate.
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(request.body);
                }
                m_gate.waitUntilOpen();
                std::lock_guard lock(m_mutex);
                return LoopbackHttpServer::Response{200, "application/json", m_feed.dump()};
            });
        ov::OVUpdater::sharedUpdater().setFeedURL(m_server->origin() + "/feed");
    }
    // Opens the gate first, as a test that stopped early may have left the handler waiting. The
    // shared updater outlives the test's controller, so it is left without a delegate.
    void TearDown() override {
        release();
        ov::OVUpdater::sharedUpdater().setDelegate(nullptr);
    }

    // Holds the feed's answers until release(), so that a check asked for meanwhile finds the
    // first one still running.
    void hold() { m_gate.close(); }
    void release() { m_gate.open(); }

    size_t requests() {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }

    std::mutex m_mutex;
    cw::testing::Gate m_gate;
    std::vector<std::string> m_requests;
    // The braces make an object whose "release" is an array of two objects: an update to
    // recommend, and a post that is due only at quit.
    nlohmann::json m_feed = {{"release",
                              {{{"type", "build"},
                                {"build", "300"},
                                {"version", "3.0"},
                                {"webpageURL", "http://example.invalid/3.0"}},
                               {{"type", "post"},
                                {"title", "Farewell"},
                                {"url", "http://example.invalid/p"},
                                {"display", "atQuit"}}}}};
    // Declared after the mutex, the gate, the requests and the feed, and so destroyed before them:
    // the handler uses all four.
    std::unique_ptr<LoopbackHttpServer> m_server;
    RecordingWindows m_windows;
    Delegate m_delegate;
};

TEST_F(StandardUpdateControllerTest, SetUpKeepsTheUsersSettings) {
    // A registered default answers only for a setting that has no stored value. These two are
    // stored before setup(), so they must read back unchanged.
    ov::OVUpdater::sharedUpdater().setAutomaticallyChecksForUpdates(false);
    ov::OVUpdater::sharedUpdater().setUpdateCheckInterval(3600);
    ov::OVStandardUpdateController controller(m_windows, false);
    controller.setDelegate(&m_delegate);
    controller.setup(milliseconds(10));
    EXPECT_FALSE(ov::OVUpdater::sharedUpdater().automaticallyChecksForUpdates());
    EXPECT_EQ(ov::OVUpdater::sharedUpdater().updateCheckInterval(), 3600);
    EXPECT_TRUE(ov::OVUpdater::sharedUpdater().sendsSystemProfile()); // never chosen: default
    // Proves that no check starts: set up to start one 10 ms on, the main queue runs well past
    // that, and there is no event for "never".
    ov::MainQueue::runFor(milliseconds(400));
    EXPECT_EQ(requests(), 0u) << "automatic checks are off";
}

TEST_F(StandardUpdateControllerTest, AUserCheckDuringTheFirstCheckCompletes) {
    ov::OVStandardUpdateController controller(m_windows, false);
    controller.setDelegate(&m_delegate);
    // Closed before setup(), so that the first check cannot finish before the user's check is
    // made.
    hold();
    controller.setup(milliseconds(0));
    // Even with no delay the first check needs the main queue to run, so the test waits until it
    // has really begun.
    ASSERT_TRUE(
        ov::test::runMainQueueUntil([] { return ov::OVUpdater::sharedUpdater().isChecking(); }));
    controller.checkForUpdateAndShowChecking(true, true);
    // The panel comes up within the call, while the feed is still held back. Its answer 0 does not
    // drop the user's check: the update is still shown afterwards.
    EXPECT_EQ(m_windows.checkingPanelRuns, 1);
    release();
    // The status is a set of bits, so the checking bit is masked out: a status of 3 would still
    // mean checking, with kStatusCannotUpdateHere beside it.
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] {
        return !(controller.status() & ov::OVStandardUpdateController::kStatusChecking) &&
               !m_windows.shownUpdates.empty();
    }));
    EXPECT_EQ(requests(), 1u) << "one check served both";
    EXPECT_FALSE(m_windows.checkingPanelVisible);
    EXPECT_EQ(m_windows.shownUpdates.front(), "300");
    ASSERT_TRUE(controller.bestUpdate());
    EXPECT_TRUE(m_windows.errors.empty());
    // Taken only after requests() was called above: that method locks the same mutex, which is not
    // recursive.
    std::lock_guard lock(m_mutex);
    EXPECT_NE(m_requests.front().find("weeklyStats"), std::string::npos);
}

TEST_F(StandardUpdateControllerTest, NewsForTheQuitIsShownAtTheFirstQuitOnlyUnlessAskedLater) {
    ov::OVStandardUpdateController controller(m_windows, false);
    controller.setDelegate(&m_delegate);
    // Neither the panel nor the update is asked for, so the arriving feed is the only sign that
    // the check is over.
    controller.checkForUpdateAndShowChecking(false, false);
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] { return controller.feed() != nullptr; }));
    // Proves that the news is not shown yet: the main queue runs a little longer, so that a
    // showing queued after the feed would happen.
    ov::MainQueue::runFor(milliseconds(20));
    EXPECT_TRUE(m_windows.shownPosts.empty()) << "at-quit news waits for the quit";
    EXPECT_TRUE(controller.hasPostsToShowAtQuit());
    // The reader asks to be reminded: the news stays for the next quit.
    m_windows.postsAnswer = 1;
    EXPECT_TRUE(controller.showPostsAtQuit());
    EXPECT_TRUE(controller.hasPostsToShowAtQuit());
    // With 0 the second showing uses the news up, so the third call has nothing to show and
    // answers false. Three calls thus leave two entries in shownPosts.
    m_windows.postsAnswer = 0;
    EXPECT_TRUE(controller.showPostsAtQuit());
    EXPECT_FALSE(controller.showPostsAtQuit());
    EXPECT_EQ(m_windows.shownPosts,
              (std::vector<std::string>{"Farewell (at quit)", "Farewell (at quit)"}));
}

// A copy on a read-only volume checks nothing: it offers to move instead, and moves only once
// the user has accepted.
TEST_F(StandardUpdateControllerTest, OnAReadOnlyVolumeTheOfferedMoveWaitsForTheAnswer) {
    namespace fs = std::filesystem;
    const fs::path home = ov::test::testHome();
    ov::OVUpdateInstallerClient& client = ov::OVUpdateInstallerClient::sharedInstance();
    bool quitting = false;
    // The shared client keeps this function, which refers to a local variable, so it is replaced
    // by an empty one at the end of the test.
    client.setTerminationRequest([&quitting] { quitting = true; });
    client.setHelpersFolder(home / "no-helpers");
    // Cancelling has to come first: quitting is not reset between the passes, and once an accepted
    // move has set it, a cancelled pass would fail its last check.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        // Each pass starts with no Applications folder and a fresh bundle on the volume, since an
        // accepted move takes the bundle away.
        fs::remove_all(home / "Applications");
        ov::test::writeFile(home / "volume/App.app/Contents/Info.plist", "x");
        client.setHostBundlePath(home / "volume/App.app");
        // New windows for each pass, so that the count of alerts starts at zero. They are declared
        // before the controller, which keeps a reference to them.
        RecordingWindows windows;
        // The caller decides that the volume is read-only, so an ordinary writable folder can play
        // that part.
        ov::OVStandardUpdateController controller(windows, true);
        controller.setDelegate(&m_delegate);
        controller.checkForUpdateAndShowChecking(true, true);
        ASSERT_EQ(windows.alerts.size(), 1u);
        EXPECT_NE(windows.alerts[0].find("is in a read-only volume and cannot be updated."),
                  std::string::npos);
        EXPECT_EQ(windows.checkingPanelRuns, 0);
        EXPECT_FALSE(ov::OVUpdater::sharedUpdater().isChecking());
        EXPECT_FALSE(fs::exists(home / "Applications/App.app")) << "moved before the answer";
        ASSERT_TRUE(windows.moveAnswer);
        // The move is finished when the answer returns: the checks follow without running the main
        // queue. The bundle must be in exactly one of the two places, so a mere copy would fail.
        windows.moveAnswer(accept);
        EXPECT_EQ(fs::exists(home / "Applications/App.app"), accept);
        EXPECT_EQ(fs::exists(home / "volume/App.app"), !accept);
        EXPECT_EQ(quitting, accept);
    }
    client.setTerminationRequest({});
}

} // namespace
