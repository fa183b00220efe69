/*
 * Runs OVUpdateAppMover against a scratch folder in which bundles are little more than an
 * Info.plist, then reads the outcome from the disk, the scripted presenter and the recorded
 * completion. SetUp points the user's data and download folders into that scratch folder, supplies
 * a script as the relaunch helper and replaces the termination request, so a successful move sets
 * m_quitting instead of ending the test process. The presenter holds a completion until the test
 * answers, which lets a test look at the state on both sides of an answer. Presenter, client and
 * environment belong to the whole process, so TearDown has to detach what refers to the fixture.
 */
#include "foundation/standard_paths.h"
#include "update/tests/update_test_environment.h"
#include "update/update_app_mover.h"
#include "update/update_install_presenter.h"
#include "update/update_installer_client.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ov::OVUpdateAppMover;

// Notes what the mover shows and keeps each completion until the test answers, so that a test
// sees what happens before the user has answered and what only after.
class ScriptedPresenter : public ov::OVUpdateInstallPresenter {
public:
    // Returns without calling the completion, so the mover has to cope with an answer that comes
    // later. There is one slot: a second offer made before the first is answered would replace its
    // completion.
    void confirmMove(const std::string& message, const std::string& text,
                     MoveCompletion answered) override {
        // Both texts go into one string, so a test can search it without caring which of the two
        // carries a phrase.
        offers.push_back(message + " | " + text);
        m_offer = std::move(answered);
    }
    // The explanatory text is dropped; tests compare the headline alone.
    void presentAlert(const std::string& message, const std::string&,
                      AlertCompletion answered) override {
        alerts.push_back(message);
        m_alert = std::move(answered);
    }
    // Answers the offer that is up; false when none is.
    bool answerOffer(bool accept, bool suppress) {
        // Taken out of the slot before it is called, so a second answer finds nothing, returns
        // false and cannot run the same completion twice.
        MoveCompletion answered = std::exchange(m_offer, {});
        if (!answered)
            return false;
        answered(accept, suppress);
        return true;
    }
    // Dismisses the alert that is up; false when none is.
    bool dismissAlert() {
        // Emptying the slot before the call matters here: dismissing one alert can bring up the
        // next, whose completion is stored in m_alert during the call. Clearing the slot
        // afterwards would throw that one away.
        AlertCompletion answered = std::exchange(m_alert, {});
        if (!answered)
            return false;
        answered();
        return true;
    }

    // Both lists grow until a test clears them, so a count covers everything shown since the test
    // began or since the last clear.
    std::vector<std::string> offers;
    std::vector<std::string> alerts;

private:
    MoveCompletion m_offer;
    AlertCompletion m_alert;
};

class UpdateAppMoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::test::resetUpdateState();
        m_work = ov::test::testHome() / "mover-test";
        // TearDown leaves the folder on disk, so what an earlier test or run left there is removed
        // here.
        fs::remove_all(m_work);
        ::setenv("XDG_DATA_HOME", (m_work / "data").c_str(), 1);
        ::setenv("XDG_DOWNLOAD_DIR", (m_work / "Downloads").c_str(), 1);
        ov::test::writeFile(m_work / "Downloads/App.app/Contents/Info.plist", "new");
        ov::test::writeFile(m_work / "launcher/OVUpdateLauncher",
                            "#!/bin/sh\necho \"$2\" > '" + (m_work / "relaunched").string() +
                                "'\n");
        // The script is written as an ordinary file and could not be executed without this.
        fs::permissions(m_work / "launcher/OVUpdateLauncher", fs::perms::owner_all);
        auto& client = ov::OVUpdateInstallerClient::sharedInstance();
        // The swap helper of the administrator test is put into this same folder.
        client.setHelpersFolder(m_work / "launcher");
        client.setTerminationRequest([this] { m_quitting = true; });
        ov::OVUpdateInstallPresenter::setShared(&m_presenter);
    }
    void TearDown() override {
        // The shared presenter and the client outlive the fixture. Left in place, the pointer to
        // m_presenter and the lambda that captured this would dangle once the test object is gone.
        ov::OVUpdateInstallPresenter::setShared(nullptr);
        ov::OVUpdateInstallerClient::sharedInstance().setTerminationRequest({});
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DOWNLOAD_DIR");
    }
    // SetUp does not create the Applications folder, so a test that puts no copy there also checks
    // that the mover makes the folder itself.
    OVUpdateAppMover mover(const fs::path& bundle) const {
        return OVUpdateAppMover(bundle, m_work / "Applications", "App", "100");
    }
    // A completion that records the move's result in m_result (cleared until it comes).
    OVUpdateAppMover::Completion recordResult() {
        // Cleared while the argument is being evaluated, thus before the move starts: a result
        // left from an earlier move cannot satisfy a later check.
        m_result.reset();
        return [this](int result) { m_result = result; };
    }

    fs::path m_work;
    ScriptedPresenter m_presenter;
    bool m_quitting = false;
    // Empty means that the mover has not reported yet, which is different from any result code.
    std::optional<int> m_result;
};

// Starts with an installed copy and a newer one in Downloads. Afterwards the contents tell the two
// apart: "new" has to be in Applications and "installed" in the Trash.
TEST_F(UpdateAppMoverTest, MovesIntoPlaceTrashingOlderCopiesOnlyAfterTheNewOneIsWhole) {
    ov::test::writeFile(m_work / "Applications/App.app/Contents/Info.plist", "installed");
    auto app = mover(m_work / "Downloads/App.app");
    app.moveWithoutAsking(recordResult());
    // Checked without turning the main queue: the completion has already run when the call
    // returns.
    EXPECT_EQ(m_result, OVUpdateAppMover::kMovedAndQuitting);
    EXPECT_EQ(ov::test::readFile(m_work / "Applications/App.app/Contents/Info.plist"), "new");
    EXPECT_FALSE(fs::exists(m_work / "Downloads/App.app"));
    // Both the earlier installed copy and the one that ran are in the Trash.
    EXPECT_EQ(ov::test::readFile(m_work / "data/Trash/files/.App.app.previous/Contents/Info.plist"),
              "installed");
    // The two trashed bundles have different names, .App.app.previous and App.app, so neither
    // takes the other's place.
    EXPECT_TRUE(fs::exists(m_work / "data/Trash/files/App.app"));
    // The iterator also returns names that begin with a dot, so a hidden working copy left beside
    // the bundle would be caught.
    for (const auto& entry : fs::directory_iterator(m_work / "Applications"))
        EXPECT_EQ(entry.path().filename(), "App.app");
    EXPECT_TRUE(m_quitting);
    // The helper is a separate process and writes its file some time after the move has reported,
    // so the test has to wait for it.
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] { return fs::exists(m_work / "relaunched"); }));
    // The desktop's menu starts the moved copy.
    EXPECT_EQ(ov::test::readFile(m_work / "data/applications/app.desktop"),
              "[Desktop Entry]\nType=Application\nName=App\nExec=\"" +
                  (m_work / "Applications/App.app/Contents/MacOS/App").string() +
                  "\" %F\nTerminal=false\n");
}

// A desktop entry of the user's that started the old place starts the new one after the move;
// no second entry is written.
TEST_F(UpdateAppMoverTest, TheUsersDesktopEntryFollowsTheMovedBundle) {
    const std::string old = (m_work / "Downloads/App.app/Contents/MacOS/App").string();
    // Both Exec and Icon point into the old bundle, because a rewrite of Exec alone would leave
    // the entry with a missing icon.
    ov::test::writeFile(m_work / "data/applications/my-app.desktop",
                        "[Desktop Entry]\nName=App\nExec=\"" + old + "\" %F\nIcon=" +
                            (m_work / "Downloads/App.app/Contents/Resources/App.png").string() +
                            "\n");
    // Has nothing to do with the bundle and must come through byte for byte.
    ov::test::writeFile(m_work / "data/applications/other.desktop", "[Desktop Entry]\nExec=x\n");
    auto app = mover(m_work / "Downloads/App.app");
    app.moveWithoutAsking(recordResult());
    EXPECT_EQ(m_result, OVUpdateAppMover::kMovedAndQuitting);
    const std::string moved = (m_work / "Applications/App.app").string();
    // Only the bundle's path changes; the quotes, the %F argument and the order of the lines stay
    // as the user had them.
    EXPECT_EQ(ov::test::readFile(m_work / "data/applications/my-app.desktop"),
              "[Desktop Entry]\nName=App\nExec=\"" + moved +
                  "/Contents/MacOS/App\" %F\nIcon=" + moved + "/Contents/Resources/App.png\n");
    EXPECT_EQ(ov::test::readFile(m_work / "data/applications/other.desktop"),
              "[Desktop Entry]\nExec=x\n");
    // This is the name the mover gives to an entry of its own, as the test before this one shows.
    EXPECT_FALSE(fs::exists(m_work / "data/applications/app.desktop"));
}

TEST_F(UpdateAppMoverTest, AFailedCopyLeavesTheInstalledCopyAndTheRunningOne) {
    ov::test::writeFile(m_work / "Applications/App.app/Contents/Info.plist", "installed");
    // A named pipe cannot be copied: the copy fails half-way.
    ASSERT_EQ(::mkfifo((m_work / "Downloads/App.app/Contents/pipe").c_str(), 0600), 0);
    auto app = mover(m_work / "Downloads/App.app");
    app.moveWithoutAsking(recordResult());
    EXPECT_EQ(m_presenter.alerts,
              std::vector<std::string>{"Could not move to Applications folder."});
    // m_result is tested for being empty here, not for its value.
    EXPECT_FALSE(m_result) << "the failure is reported once the alert has been read";
    ASSERT_TRUE(m_presenter.dismissAlert());
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveFailed);
    EXPECT_EQ(ov::test::readFile(m_work / "Applications/App.app/Contents/Info.plist"), "installed");
    EXPECT_TRUE(fs::exists(m_work / "Downloads/App.app"));
    EXPECT_FALSE(m_quitting);
    for (const auto& entry : fs::directory_iterator(m_work / "Applications"))
        EXPECT_EQ(entry.path().filename(), "App.app") << "no half-made copy stays";
}

// Plays the possible ends of a pkexec call with a script in its place. The order of the cases
// matters: the successful one comes last because it takes the source bundle away and sets
// m_quitting, which the loop does not reset.
TEST_F(UpdateAppMoverTest, AFolderThatNeedsAnAdministratorIsWrittenThroughPkexec) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root runs only a helper in a place root owns";
    // The stand-in swap helper records how it was asked and copies the bundle.
    ov::test::writeFile(
        m_work / "launcher/OVUpdateInstallerSwap",
        "#!/bin/sh\necho \"$@\" > '" + (m_work / "swap-arguments").string() +
            "'\n[ \"$1\" = --move-application ] && mkdir -p \"${3%/*}\" && cp -R \"$2\" \"$3\"\n");
    fs::permissions(m_work / "launcher/OVUpdateInstallerSwap", fs::perms::owner_all);
    const fs::path source = m_work / "Downloads/App.app";
    struct Case {
        const char* pkexec;
        int result;
    };
    // The first three scripts exit without starting the helper. The last replaces itself with the
    // command it was given, as if the user had been authorized.
    const Case cases[] = {
        {"exit 126", OVUpdateAppMover::kMoveFailed}, // the password dialog was dismissed
        {"exit 127", OVUpdateAppMover::kMoveFailed}, // not authorized
        {"exit 1", OVUpdateAppMover::kMoveFailed},   // the helper refused
        {"exec \"$@\"", OVUpdateAppMover::kMovedAndQuitting},
    };
    for (const Case& c : cases) {
        ov::test::writeFile(m_work / "fake-bin/pkexec",
                            std::string("#!/bin/sh\n") + c.pkexec + "\n");
        fs::permissions(m_work / "fake-bin/pkexec", fs::perms::owner_all);
        // Alerts add up across the cases, and the comparison below expects exactly one.
        m_presenter.alerts.clear();
        auto app = mover(source);
        // The test runs as root, who can write to the folder anyway, so the need for authorization
        // has to be set by hand.
        app.setNeedsAuthorization(true);
        app.setPkexec(m_work / "fake-bin/pkexec");
        EXPECT_NE(app.offerText().find("administrator password"), std::string::npos);
        app.moveWithoutAsking(recordResult());
        if (c.result == OVUpdateAppMover::kMoveFailed) {
            EXPECT_EQ(m_presenter.alerts,
                      std::vector<std::string>{"Could not move to Applications folder."});
            EXPECT_TRUE(m_presenter.dismissAlert());
            EXPECT_TRUE(fs::exists(source)) << c.pkexec;
            EXPECT_FALSE(m_quitting);
        }
        // Stands after the dismissal because a failure is reported only once its alert has been
        // answered.
        EXPECT_EQ(m_result, c.result) << c.pkexec;
    }
    // Only the last case reaches the helper, so the file holds the arguments of that one call,
    // joined by spaces.
    EXPECT_EQ(ov::test::readFile(m_work / "swap-arguments"),
              "--move-application " + source.string() + " " +
                  (m_work / "Applications/App.app").string() + "\n");
    EXPECT_EQ(ov::test::readFile(m_work / "Applications/App.app/Contents/Info.plist"), "new");
    EXPECT_TRUE(m_quitting);
    EXPECT_FALSE(fs::exists(source)) << "the copy that ran goes to the Trash";
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] { return fs::exists(m_work / "relaunched"); }));
}

// Changes one property at a time, so that each refusal has a single cause: first the folder's
// permissions, then the file's owner, then the form of the path.
TEST_F(UpdateAppMoverTest, RootRunsOnlyAHelperInAPlaceNoOtherAccountCanChange) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own the places";
    fs::create_directories(m_work / "helpers");
    ov::test::writeFile(m_work / "helpers/OVUpdateInstallerSwap", "#!/bin/sh\n");
    EXPECT_TRUE(OVUpdateAppMover::isRootOwnedPlace(m_work / "helpers/OVUpdateInstallerSwap"));
    // The file itself is untouched, yet the answer must change: whoever can write to the folder
    // can put another file in the helper's place.
    fs::permissions(m_work / "helpers", fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(OVUpdateAppMover::isRootOwnedPlace(m_work / "helpers/OVUpdateInstallerSwap"));
    // Undone before the owner is changed, or the next check would fail on the folder and prove
    // nothing about the file.
    fs::permissions(m_work / "helpers", fs::perms::others_write, fs::perm_options::remove);
    ASSERT_EQ(::chown((m_work / "helpers/OVUpdateInstallerSwap").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(OVUpdateAppMover::isRootOwnedPlace(m_work / "helpers/OVUpdateInstallerSwap"));
    // A relative path depends on the working directory and so names no fixed place.
    EXPECT_FALSE(OVUpdateAppMover::isRootOwnedPlace("relative/OVUpdateInstallerSwap"));
}

// The steps build on each other, since the remembered answers carry over: a plain refusal blocks
// one folder, while a refusal with the box ticked blocks the version in every folder.
TEST_F(UpdateAppMoverTest, OffersOncePerFolderAndNotAgainForASuppressedVersion) {
    auto app = mover(m_work / "Downloads/App.app");
    app.moveIfNecessary(recordResult());
    ASSERT_EQ(m_presenter.offers.size(), 1u);
    EXPECT_NE(m_presenter.offers[0].find("your downloads folder"), std::string::npos)
        << m_presenter.offers[0];
    ASSERT_TRUE(m_presenter.answerOffer(false, false));
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveDeclined);
    // Declined: not offered again from the same folder, but from another one.
    app.moveIfNecessary(recordResult());
    // kMoveNotNeeded rather than kMoveDeclined: no offer was made this time, so there was nothing
    // to decline.
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveNotNeeded);
    ov::test::writeFile(m_work / "Elsewhere/App.app/Contents/Info.plist", "x");
    mover(m_work / "Elsewhere/App.app").moveIfNecessary(recordResult());
    ASSERT_TRUE(m_presenter.answerOffer(false, true));
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveDeclined);
    EXPECT_NE(m_presenter.offers[1].find("folder named \"Elsewhere\""), std::string::npos);
    // Suppressed for this version, wherever it runs.
    ov::test::writeFile(m_work / "Third/App.app/Contents/Info.plist", "x");
    mover(m_work / "Third/App.app").moveIfNecessary(recordResult());
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveNotNeeded);
    // Still the two offers from Downloads and Elsewhere; the third folder added none.
    EXPECT_EQ(m_presenter.offers.size(), 2u);
    // Already in an applications folder: nothing to offer.
    EXPECT_TRUE(mover(m_work / "Applications/App.app").isInApplicationsFolder());
    // A program outside an application bundle (the build folder's) is never offered a move.
    ov::test::writeFile(m_work / "build/bin/Cratewright", "x");
    // Version 200 was never suppressed, so the refusal comes from the missing bundle and not from
    // the box ticked above.
    OVUpdateAppMover(m_work / "build/bin", m_work / "Applications", "App", "200")
        .moveIfNecessary(recordResult());
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveNotNeeded);
    EXPECT_EQ(m_presenter.offers.size(), 2u);
}

// The offer returns at once; the move waits for the answer, and only an accepted offer moves.
// Declining with the box ticked is remembered; accepting ignores the box.
TEST_F(UpdateAppMoverTest, TheMoveHappensOnlyOnceTheOfferIsAccepted) {
    // The suppress column is the state of the box, suppressed is what must be remembered. They
    // differ in the second case, where the offer is accepted with the box ticked.
    const struct {
        bool accept, suppress;
        int result;
        bool suppressed;
    } cases[] = {
        {true, false, OVUpdateAppMover::kMovedAndQuitting, false},
        {true, true, OVUpdateAppMover::kMovedAndQuitting, false},
        {false, false, OVUpdateAppMover::kMoveDeclined, false},
        {false, true, OVUpdateAppMover::kMoveDeclined, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.accept) + " " + std::to_string(c.suppress));
        // Forgets the answers of the case before. Otherwise the refusal in the third case would
        // keep the fourth from being offered a move out of the same folder.
        ov::test::resetUpdateState();
        fs::remove_all(m_work / "Applications");
        fs::remove_all(m_work / "Downloads");
        ov::test::writeFile(m_work / "Downloads/App.app/Contents/Info.plist", "new");
        m_quitting = false;
        {
            // The mover that asked is gone by the time the user answers.
            auto app = mover(m_work / "Downloads/App.app");
            // The completion kept by the presenter therefore must not depend on this mover object.
            app.moveIfNecessary(recordResult());
        }
        EXPECT_FALSE(m_result);
        EXPECT_FALSE(fs::exists(m_work / "Applications/App.app")) << "moved before the answer";
        ASSERT_TRUE(m_presenter.answerOffer(c.accept, c.suppress));
        EXPECT_EQ(m_result, c.result);
        EXPECT_EQ(fs::exists(m_work / "Applications/App.app"), c.accept);
        EXPECT_EQ(fs::exists(m_work / "Downloads/App.app"), !c.accept);
        EXPECT_EQ(m_quitting, c.accept);
        EXPECT_TRUE(m_presenter.alerts.empty());
        // Another folder is offered the move again unless the version was suppressed.
        ov::test::writeFile(m_work / "Other/App.app/Contents/Info.plist", "x");
        mover(m_work / "Other/App.app").moveIfNecessary(recordResult());
        // answerOffer returns whether an offer was up, so it serves as the check. It also empties
        // the slot for the next case.
        EXPECT_EQ(m_presenter.answerOffer(false, false), !c.suppressed);
        fs::remove_all(m_work / "Other");
    }
}

// A copy already running from the applications folder is not replaced: this copy says so and
// asks to quit, but only once the user has read the alerts.
TEST_F(UpdateAppMoverTest, ACopyRunningInTheApplicationsFolderEndsThisOneAfterTheAlert) {
    const fs::path running = m_work / "Applications/App.app/Contents/MacOS/App";
    fs::create_directories(running.parent_path());
    // A real binary is needed for a process whose executable lies inside the installed bundle; a
    // shell script would run as the shell's executable.
    fs::copy_file("/bin/sleep", running);
    // The 60 seconds far outlast the test, but also end the child should a failed assertion skip
    // the kill below.
    std::string program = running.string(), seconds = "60";
    char* const argv[] = {program.data(), seconds.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so zero is success and errno is not consulted.
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

    auto app = mover(m_work / "Downloads/App.app");
    app.moveWithoutAsking(recordResult());
    EXPECT_EQ(
        m_presenter.alerts,
        std::vector<std::string>{"A copy of App in the Applications folder is already running."});
    EXPECT_FALSE(m_quitting) << "termination requested before the alert was answered";
    ASSERT_TRUE(m_presenter.dismissAlert());
    // Dismissing the first alert brought up the second within the same call. The count is asserted
    // because the next line reads index 1.
    ASSERT_EQ(m_presenter.alerts.size(), 2u);
    EXPECT_EQ(m_presenter.alerts[1], "Could not move to Applications folder.");
    EXPECT_FALSE(m_quitting);
    ASSERT_TRUE(m_presenter.dismissAlert());
    EXPECT_TRUE(m_quitting);
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveFailed);
    EXPECT_TRUE(fs::exists(m_work / "Downloads/App.app")) << "nothing moved";

    ::kill(child, SIGKILL);
    // Waiting after the kill reaps the child, so no zombie is left in the test process.
    int status = 0;
    ::waitpid(child, &status, 0);
}

// An installed bundle is left where it is: moving it would strand the desktop entry that starts
// it. A bundle merely unpacked somewhere is offered the move.
TEST_F(UpdateAppMoverTest, AnInstalledBundleIsNeverOfferedAMove) {
    const fs::path prefix = m_work / "prefix";
    // Writes a desktop entry below folder that starts executable. The two need not belong
    // together, which is what the second call uses.
    const auto entry = [](const fs::path& folder, const fs::path& executable) {
        ov::test::writeFile(folder / "share/applications/app.desktop",
                            "[Desktop Entry]\nName=App\nExec=\"" + executable.string() + "\" %F\n");
    };
    entry(prefix, prefix / "App.app/Contents/MacOS/App");
    entry(m_work / "other", m_work / "elsewhere/App.app/Contents/MacOS/App");
    struct Case {
        fs::path bundle;
        bool installed;
    };
    // None of the scratch bundles has been created at this point, so the answer has to come from
    // the path and the desktop entries, not from the bundle's contents.
    const Case cases[] = {
        {prefix / "App.app", true},
        {m_work / "other/App.app", false}, // the entry there starts another copy
        {m_work / "unpacked/App.app", false},
        {"/usr/local/lib/App.app", true},
        {"/usr/share/App.app", true},
        {"/opt/App.app", true},
        {ov::homeFolder() / ".local/lib/App.app", true},
        {m_work / "Applications/App.app", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mover(c.bundle).isInstalled(), c.installed) << c.bundle;

    // The bundle is created now, so that a missing bundle cannot be the reason why no offer is
    // made.
    ov::test::writeFile(prefix / "App.app/Contents/Info.plist", "x");
    mover(prefix / "App.app").moveIfNecessary(recordResult());
    EXPECT_EQ(m_result, OVUpdateAppMover::kMoveNotNeeded);
    EXPECT_TRUE(m_presenter.offers.empty());
}

} // namespace
