/*
 * Runs InstallerJob from start to end on real bundles, archives, signatures and processes inside
 * one HelperTestFolder. SetUp() installs version 100, packs and signs version 200 and lays out its
 * unpacked copy; runJob() gives the job a short sleep as the process to wait for. The tests then
 * read the outcome, the installed Info.plist, the marker that a started bundle writes to, and the
 * trash and log under the XDG folders. Two tests put a script in place of pkexec and need root;
 * the last one checks argument parsing alone.
 */
#include "foundation/child_process.h"
#include "testing/poll_until.h"
#include "update-helpers/installer/installer_job.h"
#include "update-helpers/installer/swap/bundle_swap.h"
#include "update-helpers/tests/helper_test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace cw::update_helpers;
using namespace cw::update_helpers::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class InstallerJobTest : public ::testing::Test {
protected:
    // Also run again by the table tests: each case starts from the same state.
    void SetUp() override {
        // The home folder is not in this list, so trash and log entries carry over between the
        // cases of one test. The marker is, so a line from an earlier case cannot be taken for a
        // new start.
        for (const char* name : {"Applications", "build", "cache", "other", "marker"})
            fs::remove_all(m_folder.path() / name);
        // The same public key goes into both bundles, and its private half signs the archive, so
        // an unspoiled state is an update that must be accepted.
        m_key = m_folder.makeKeyPair();
        m_old =
            m_folder.makeBundle(m_folder.path() / "Applications", "App", "100", m_key, m_marker);
        const fs::path built =
            m_folder.makeBundle(m_folder.path() / "build", "App", "200", m_key, m_marker);
        m_archive = m_folder.makeArchive(built, m_folder.path() / "cache" / "App - 200.tar.gz");
        m_folder.sign(m_archive);
        // What the application unpacked before handing over.
        fs::create_directories(m_folder.path() / "cache" / "unpacked");
        fs::copy(built, m_folder.path() / "cache" / "unpacked" / "App.app",
                 fs::copy_options::recursive);
    }

    // Runs the job while a stand-in application is still running for a moment.
    InstallerOutcome runJob(std::optional<bool> administratorRights = std::nullopt) {
        ov::ChildProcess host;
        ov::ProcessOptions sleeper;
        sleeper.executable = "sleep";
        sleeper.arguments = {"0.3"};
        host.start(sleeper);
        InstallerArguments arguments;
        arguments.hostProcess = host.pid();
        arguments.newApplication = m_folder.path() / "cache" / "unpacked" / "App.app";
        arguments.oldApplication = m_old;
        arguments.archive = m_archive;
        InstallerJob job(arguments);
        job.setHelperFolder(CW_BIN_OUTPUT_DIR);
        // Without a value the job keeps its own default; the pkexec tests pass true.
        if (administratorRights)
            job.setAdministratorRights(*administratorRights);
        if (!m_pkexec.empty())
            job.setPkexec(m_pkexec);
        // The clock starts after the sleep does, so a little of its 300 ms may already be gone.
        // That is why the test asks for 250 ms and not the full time.
        const auto started = std::chrono::steady_clock::now();
        auto outcome = job.run();
        m_waited = std::chrono::steady_clock::now() - started;
        host.wait();
        return outcome;
    }

    // A pkexec stand-in running `script`; the installed application carries the swap program.
    void fakePkexec(const std::string& script) {
        writeText(m_folder.path() / "fake-bin" / "pkexec", "#!/bin/sh\n" + script + "\n");
        fs::permissions(m_folder.path() / "fake-bin" / "pkexec", fs::perms::owner_all);
        m_pkexec = m_folder.path() / "fake-bin" / "pkexec";
        // Works on the bundle that SetUp() installed, so it has to be called after it; another
        // SetUp() would remove the program again.
        fs::create_directories(m_old / "Contents" / "Helpers");
        fs::copy_file(fs::path(CW_BIN_OUTPUT_DIR) / "OVUpdateInstallerSwap",
                      m_old / "Contents" / "Helpers" / "OVUpdateInstallerSwap",
                      fs::copy_options::overwrite_existing);
    }

    // A missing version reads as empty text, so a comparison fails with a message instead of an
    // exception.
    std::string installedVersion() const { return readBundleInfo(m_old).version.value_or(""); }
    std::string markerLines() const { return readText(m_marker); }
    // Follows the value that HelperTestFolder gives XDG_DATA_HOME, a folder named after the
    // variable itself.
    fs::path trash() const { return m_folder.path() / "home" / "XDG_DATA_HOME" / "Trash"; }

    // Has to be declared before m_marker, whose initializer calls path() on it: members are
    // initialized in the order of their declaration.
    HelperTestFolder m_folder;
    fs::path m_marker = m_folder.path() / "marker";
    std::string m_key;
    fs::path m_old;
    fs::path m_archive;
    fs::path m_pkexec;
    std::chrono::steady_clock::duration m_waited{};
};

TEST_F(InstallerJobTest, SwapsStartsTheNewVersionOnceAndCleansUp) {
    const auto outcome = runJob();
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.errorReason;
    EXPECT_GE(m_waited, 250ms) << "the swap must wait for the application to quit";
    EXPECT_EQ(installedVersion(), "200");
    // The started bundle writes its line in a process of its own, possibly after run() has
    // returned, so the test polls for it.
    ASSERT_TRUE(cw::testing::pollUntil([&] { return !markerLines().empty(); }));
    // A second start would leave a second line; nothing signals that it will not come, so a
    // short wait gives it the chance before the lines are counted.
    std::this_thread::sleep_for(200ms);
    const std::string lines = markerLines();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the new version; the user id follows the blank.
    EXPECT_EQ(lines.rfind("200 ", 0), 0u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    // The old copy takes its version into its name, and the trash keeps a .trashinfo record beside
    // the files folder.
    EXPECT_TRUE(fs::exists(trash() / "files" / "App (100).app"));
    EXPECT_TRUE(fs::exists(trash() / "info" / "App (100).app.trashinfo"));
    EXPECT_FALSE(fs::exists(m_folder.path() / "cache" / "unpacked" / "App.app"));
    EXPECT_FALSE(fs::exists(m_archive));
    EXPECT_FALSE(fs::exists(m_archive.string() + ".sig"));
    // Nothing of the private unpacking folder stays beside the application.
    for (const auto& entry : fs::directory_iterator(m_folder.path() / "Applications"))
        EXPECT_EQ(entry.path().filename(), "App.app");
    // The log's folder is named after the bundle identifier that makeBundle() writes.
    const std::string log = readText(m_folder.path() / "home" / "XDG_STATE_HOME" /
                                     "com.example.updated" / "update.log");
    EXPECT_NE(log.find("Old version: 100"), std::string::npos) << log;
    EXPECT_NE(log.find("New version: 200"), std::string::npos) << log;
}

TEST_F(InstallerJobTest, RefusedUpdatesLeaveTheInstalledApplicationAsItWas) {
    struct Case {
        const char* name;
        // Runs after SetUp() and damages one piece of a good update; the reason is a fragment that
        // the error text must contain.
        std::function<void()> spoil;
        const char* reason;
    };
    // The first case changes the archive but keeps the old signature. The last two sign again
    // after their change, so the signature holds and the failure has to come from a later step:
    // finding the application, or unpacking.
    const Case cases[] = {
        {"tampered archive", [&] { writeText(m_archive, readText(m_archive) + "x"); },
         "signature does not match"},
        {"no signature", [&] { fs::remove(m_archive.string() + ".sig"); }, "Couldn't read"},
        {"installed application carries no key",
         [&] { m_folder.makeBundle(m_folder.path() / "Applications", "App", "100", "", m_marker); },
         "no key"},
        {"signed archive without the application",
         [&] {
             // This bundle holds a single text file and no Info.plist, so there is no identifier
             // in it to match.
             writeText(m_folder.path() / "other" / "Other.app" / "x", "x");
             m_folder.makeArchive(m_folder.path() / "other" / "Other.app", m_archive);
             m_folder.sign(m_archive);
         },
         "no application with the identifier"},
        {"signed archive that does not unpack",
         [&] {
             writeText(m_archive, "not an archive at all");
             m_folder.sign(m_archive);
         },
         "Couldn't unpack"},
    };
    for (const Case& c : cases) {
        // The framework has already called this once; calling it again undoes what the previous
        // case spoiled.
        SetUp();
        c.spoil();
        const auto outcome = runJob();
        EXPECT_EQ(outcome.exitStatus, 1) << c.name;
        EXPECT_NE(outcome.errorReason.find(c.reason), std::string::npos)
            << c.name << ": " << outcome.errorReason;
        EXPECT_EQ(installedVersion(), "100") << c.name;
        // Proves that nothing starts: a started application would have written its line by
        // now, and there is no event for "never".
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(markerLines(), "") << c.name << ": nothing may start";
        for (const auto& entry : fs::directory_iterator(m_folder.path() / "Applications"))
            EXPECT_EQ(entry.path().filename(), "App.app") << c.name;
    }
}

TEST_F(InstallerJobTest, AuthorizationRefusedByPkexecIsTheAuthorizationFailure) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "administrator rights are asked for only for a root-owned application";
    // pkexec exits with 126 when the user dismisses the authorization dialog. The status must
    // reappear at the end of the error text.
    fakePkexec("exit 126");
    const auto outcome = runJob(true);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.errorReason, "Couldn't get authorization to launch the installer tool. 126");
    EXPECT_EQ(installedVersion(), "100");
}

TEST_F(InstallerJobTest, ThroughPkexecTheSwapRemovesTheOldCopyItself) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "administrator rights are asked for only for a root-owned application";
    // The stand-in grants everything: it runs the command as given.
    fakePkexec("exec \"$@\"");
    const auto outcome = runJob(true);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.errorReason;
    EXPECT_EQ(installedVersion(), "200");
    // The old copy is neither beside the application nor in the trash: on this path it is deleted,
    // unlike in the run without administrator rights.
    EXPECT_FALSE(fs::exists(m_folder.path() / "Applications" / "App (100).app"));
    EXPECT_FALSE(fs::exists(trash() / "files" / "App (100).app"));
    // Waiting for the line also keeps the test folder in place until the started application has
    // written to it.
    ASSERT_TRUE(cw::testing::pollUntil([&] { return !markerLines().empty(); }));
}

TEST(InstallerArguments, OnlyFiveElementsAreAJobAndTheAlertListsThem) {
    // The program's name counts as an element, so a job is that name plus four arguments; here one
    // is missing.
    EXPECT_FALSE(parseInstallerArguments({"OVUpdateInstaller", "1", "a", "b"}));
    const auto parsed = parseInstallerArguments({"OVUpdateInstaller", "42", "new", "old", "arc"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->hostProcess, 42);
    EXPECT_EQ(parsed->archive, "arc");
    const std::string text = launchedIncorrectlyText({"OVUpdateInstaller", "1", "a", "b"});
    // The alert must show the arguments in quotes, down to the last one given.
    EXPECT_NE(text.find("\"b\""), std::string::npos);
    EXPECT_NE(text.find("support@"), std::string::npos);
}

} // namespace
