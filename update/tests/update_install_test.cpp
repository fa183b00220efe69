/*
 * Runs the whole update path against a loopback server: download, signature check, unpacking, and
 * hand-off to a helper program. The fixture makes a real key pair, archive and signature with
 * openssl and bsdtar, then points the shared installer client at temporary folders. A test changes
 * one condition, calls install() and examines the outcome and the files left behind. The client
 * and updater are shared instances, so the fixture has to set up their state again for each run.
 */
#include "foundation/child_process.h"
#include "platform/http/tests/loopback_http_server.h"
#include "update/tests/update_test_environment.h"
#include "update/update.h"
#include "update/update_installer_client.h"
#include "update/updater.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using cw::testing::LoopbackHttpServer;
namespace fs = std::filesystem;

// A non-zero exit is recorded as a failure but does not stop the caller, so later steps may then
// work with empty output.
std::string run(const std::string& executable, std::vector<std::string> arguments) {
    ov::ProcessOptions options;
    options.executable = executable;
    options.arguments = std::move(arguments);
    const auto result = ov::runProcess(options);
    EXPECT_EQ(result.status, 0) << executable << ": " << result.stderrText;
    return result.stdoutText;
}

class UpdateInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings and cache go first, then the work folder and Downloads. The tests judge by
        // which files exist, so leftovers such as an old "started" note would give false results.
        ov::test::resetUpdateState();
        m_work = ov::test::testHome() / "install-test";
        fs::remove_all(m_work);
        fs::remove_all(ov::test::testHome() / "Downloads");
        fs::create_directories(m_work);
        // The publisher's key pair, made as the README tells.
        const fs::path key = m_work / "key.pem";
        run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key.string()});
        run("openssl", {"pkey", "-in", key.string(), "-pubout", "-outform", "DER", "-out",
                        (m_work / "key.der").string()});
        // The client gets the key as base64 of its DER form; -A keeps it on one line, without line
        // breaks inside the text.
        m_publicKey = run("openssl", {"base64", "-A", "-in", (m_work / "key.der").string()});
        // The update: an application with the host's identifier, archived and signed.
        ov::test::writeFile(m_work / "build/App.app/Contents/Info.plist",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>com.orvanegroup.update-tests"
                            "</string><key>CFBundleVersion</key><string>300</string></dict>"
                            "</plist>");
        // With -C the archive holds App.app at its top level, not the path of the build folder.
        run("bsdtar", {"-czf", (m_work / "App.tar.gz").string(), "-C", (m_work / "build").string(),
                       "App.app"});
        // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin. The
        // signature is a separate file over the exact archive bytes, so the archive must not be
        // rebuilt after this step.
        run("openssl",
            {"pkeyutl", "-sign", "-inkey", key.string(), "-rawin", "-in",
             (m_work / "App.tar.gz").string(), "-out", (m_work / "App.tar.gz.sig").string()});
        m_archive = ov::test::readFile(m_work / "App.tar.gz");
        m_signature = ov::test::readFile(m_work / "App.tar.gz.sig");

        // A stand-in helper that notes how it was started.
        ov::test::writeFile(m_work / "helpers/OVUpdateInstaller",
                            "#!/bin/sh\n{ printf '%s\\n' \"$@\"; env; } > '" +
                                (m_work / "started").string() + "'\n");
        ov::test::writeFile(m_work / "helpers/OVUpdateInstallerSwap", "#!/bin/sh\n");
        for (const char* name : {"OVUpdateInstaller", "OVUpdateInstallerSwap"})
            fs::permissions(m_work / "helpers" / name, fs::perms::owner_all);

        auto& client = ov::OVUpdateInstallerClient::sharedInstance();
        client.setPublicKey(m_publicKey);
        client.setHelpersFolder(m_work / "helpers");
        // SetUp does not create this bundle; the path matters as the destination that the helper
        // must receive.
        client.setHostBundlePath(m_work / "Applications/App.app");
        // Notes the request instead of quitting, which would end the test run.
        client.setTerminationRequest([this] { m_terminationRequested = true; });
        ::setenv("CW_TEST_PRIVATE_VALUE", "not for the helper", 1);

        // The signature is looked for at the archive's address plus ".sig". The lock covers the
        // bytes and the flag that a test may change while the server exists.
        m_server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&
                                                                   request) {
            std::lock_guard lock(m_mutex);
            if (request.target == "/App.tar.gz")
                return LoopbackHttpServer::Response{200, "application/gzip", m_archive};
            if (request.target == "/App.tar.gz.sig" && m_serveSignature)
                return LoopbackHttpServer::Response{200, "application/octet-stream", m_signature};
            return LoopbackHttpServer::Response{404, "text/plain", "none"};
        });
    }

    void TearDown() override {
        auto& client = ov::OVUpdateInstallerClient::sharedInstance();
        // The callback holds a pointer to this fixture, and the client outlives it, so it must be
        // cleared here.
        client.setTerminationRequest({});
        ::unsetenv("CW_TEST_PRIVATE_VALUE");
    }

    // handlerCalled is kept apart from error because the handler can also run without an error, as
    // when the new version is left in Downloads.
    struct Outcome {
        bool handlerCalled = false;
        std::optional<ov::OVError> error;
        std::shared_ptr<ov::OVUpdate> update;
    };

    // Downloads the update and installs it; waits for the hand-off or the handler.
    Outcome install() {
        auto update = std::make_shared<ov::OVUpdate>();
        update->version = "300";
        update->displayVersion = "3.0";
        update->fileURL = m_server->origin() + "/App.tar.gz";
        bool downloaded = false;
        update->downloadWithProgress({}, [&](const auto&) { downloaded = true; });
        EXPECT_TRUE(ov::test::runMainQueueUntil([&] { return downloaded; }));
        EXPECT_TRUE(update->isDownloaded());
        Outcome outcome;
        outcome.update = update;
        update->installWithErrorHandler([&](const std::optional<ov::OVError>& error) {
            outcome.handlerCalled = true;
            outcome.error = error;
        });
        // Checked before the main queue runs again, so the call itself must have set the
        // installing state.
        EXPECT_TRUE(update->isInstalling());
        // A successful hand-off ends in the termination request and the other outcomes in the
        // handler, so either one ends the wait. The time limit keeps a silent failure from hanging
        // the run.
        EXPECT_TRUE(ov::test::runMainQueueUntil(
            [&] { return outcome.handlerCalled || m_terminationRequested; }));
        return outcome;
    }

    // Searches at every depth, so the check does not depend on the name of the unpacking folder. A
    // cache folder that does not exist counts as nothing unpacked.
    bool anythingUnpacked() const {
        const fs::path cache = ov::OVUpdater::sharedUpdater().updateCacheDirectoryFilePath();
        if (!fs::exists(cache))
            return false;
        for (const auto& entry : fs::recursive_directory_iterator(cache)) {
            if (entry.path().filename() == "App.app")
                return true;
        }
        return false;
    }

    fs::path m_work;
    std::string m_publicKey;
    std::string m_archive;
    std::string m_signature;
    std::mutex m_mutex;
    bool m_serveSignature = true;
    bool m_terminationRequested = false;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

TEST_F(UpdateInstallTest, AVerifiedUpdateStartsTheHelperAndAsksTheHostToQuit) {
    const Outcome outcome = install();
    // After a successful hand-off the handler stays silent; the termination request is the only
    // signal.
    EXPECT_FALSE(outcome.handlerCalled);
    ASSERT_TRUE(m_terminationRequested);
    ASSERT_TRUE(ov::test::runMainQueueUntil([&] { return fs::exists(m_work / "started"); }));
    // The shell creates the file before writing to it, so its existence is not enough. PATH= comes
    // from env, which runs after the arguments have been printed.
    ASSERT_TRUE(ov::test::runMainQueueUntil(
        [&] { return ov::test::readFile(m_work / "started").find("PATH=") != std::string::npos; }));
    const std::string started = ov::test::readFile(m_work / "started");
    const fs::path cache = ov::OVUpdater::sharedUpdater().updateCacheDirectoryFilePath();
    // rfind with position 0 is a prefix test: the first argument must be this process's id.
    EXPECT_EQ(started.rfind(std::to_string(::getpid()) + "\n", 0), 0u) << started;
    // The next arguments are the unpacked application, the bundle to replace and the cached
    // archive, in that order. App.tar.gz at version 300 is cached as "App - 300.tar.gz".
    EXPECT_NE(started.find("/App.app\n" + (m_work / "Applications/App.app").string() + "\n" +
                           (cache / "App - 300.tar.gz").string() + "\n"),
              std::string::npos)
        << started;
    EXPECT_NE(started.find("HostApplicationName=Update Tests\n"), std::string::npos) << started;
    // The variable was set in this process, so its absence shows that the helper does not inherit
    // the whole environment.
    EXPECT_EQ(started.find("CW_TEST_PRIVATE_VALUE"), std::string::npos) << started;
    // The helper runs from its copy in the private cache.
    EXPECT_TRUE(fs::exists(cache / "OVUpdateInstaller" / "OVUpdateInstaller"));
}

TEST_F(UpdateInstallTest, UnverifiedUpdatesAreRefusedBeforeAnythingIsUnpacked) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    // Flipping one bit keeps the signature's length, so the first case fails on its content. Each
    // reason text is distinct, which shows that the intended check refused the update.
    const Case cases[] = {
        {"tampered signature", [&] { m_signature[3] = static_cast<char>(m_signature[3] ^ 1); },
         "does not match"},
        {"no signature on the server", [&] { m_serveSignature = false; }, "could not be read"},
        {"no key in the application",
         [&] { ov::OVUpdateInstallerClient::sharedInstance().setPublicKey(""); }, "no key"},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp once; calling it again gives each case a new key,
        // signature and cache. It leaves m_serveSignature alone, so the third case also runs
        // without a served signature and must still report the missing key.
        SetUp();
        {
            std::lock_guard lock(m_mutex);
            c.spoil();
        }
        const Outcome outcome = install();
        ASSERT_TRUE(outcome.handlerCalled) << c.name;
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->description(), "The application update could not be installed.");
        EXPECT_NE(outcome.error->failureReason().find(c.reason), std::string::npos)
            << c.name << ": " << outcome.error->failureReason();
        EXPECT_FALSE(m_terminationRequested) << c.name;
        EXPECT_FALSE(anythingUnpacked()) << c.name;
        // The refused archive leaves the cache, where a page could have found it.
        EXPECT_FALSE(fs::exists(ov::OVUpdater::sharedUpdater().updateCacheDirectoryFilePath() /
                                "App - 300.tar.gz"))
            << c.name;
        // The update forgets its download along with the file, so it does not point to a path that
        // is gone.
        EXPECT_FALSE(outcome.update->isDownloaded()) << c.name;
        EXPECT_FALSE(outcome.update->downloadPath()) << c.name;
        EXPECT_FALSE(fs::exists(m_work / "started")) << c.name;
        EXPECT_FALSE(fs::exists(ov::test::testHome() / "Downloads")) << c.name;
    }
}

TEST_F(UpdateInstallTest, AHelperThatCannotStartLeavesTheNewVersionInDownloads) {
    // Replaces the folder chosen in SetUp with one that does not exist. The signature is still
    // good, so the update passes the check and fails only at the helper.
    ov::OVUpdateInstallerClient::sharedInstance().setHelpersFolder(m_work / "no-helpers");
    const Outcome outcome = install();
    ASSERT_TRUE(outcome.handlerCalled);
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(m_terminationRequested);
    // The name takes the display version, 3.0, and not the build version, 300.
    EXPECT_TRUE(fs::exists(ov::test::testHome() / "Downloads" / "App 3.0.app" / "Contents"));
    EXPECT_FALSE(fs::exists(ov::OVUpdater::sharedUpdater().updateCacheDirectoryFilePath() /
                            "OVUpdateInstaller"));
}

} // namespace
