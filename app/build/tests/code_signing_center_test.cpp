#include "app/build/code_signing_center.h"
#include "app/build/tests/build_test_support.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"

#include <sstream>
#include <thread>
#include <unistd.h>

using namespace cw;
using namespace cw::testing_support;

namespace {

const std::string kInstallerHash = "0123456789ABCDEF0123456789ABCDEF01234567";
const std::string kApplicationHash = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string kLowerHash = "abcdef0123456789abcdef0123456789abcdef01";
const std::string kLowerPrefixHash = "1111111111111111111111111111111111111111";
const std::string kDevelopmentHash = "2222222222222222222222222222222222222222";

// What find-identity prints for a keychain with an installer identity listed twice (the second
// time under a new name), an application identity, one with lower-case hexadecimal digits, one
// whose prefix is written in lower case, and a development identity.
const std::string kListing = "Policy: X.509 Basic\n"
                             "  Matching identities\n"
                             "  1) " +
                             kInstallerHash +
                             " \"Developer ID Installer: Old Name (TEAM123456)\"\n"
                             "  2) " +
                             kApplicationHash +
                             " \"Developer ID Application: Test Maker (TEAM123456)\"\n"
                             "  3) " +
                             kLowerHash +
                             " \"Developer ID Installer: Lower Hex (TEAM654321)\"\n"
                             "  4) " +
                             kLowerPrefixHash +
                             " \"developer id installer: Lower Prefix (TEAM000000)\"\n"
                             "  5) " +
                             kDevelopmentHash +
                             " \"Apple Development: Someone (TEAM111111)\"\n"
                             "  6) " +
                             kInstallerHash +
                             " \"Developer ID Installer: Test Maker (TEAM123456)\"\n"
                             "     6 valid identities found\n";

class CodeSigningCenterTest : public ::testing::Test {
protected:
    CodeSigningCenterTest()
        : m_tools("CRATEWRIGHT_TOOLS_DIR", (m_folder / "tools").string()),
          m_config("XDG_CONFIG_HOME", (m_folder / "config").string()),
          m_defaults("cw.test.codesigning." + std::to_string(::getpid()) + "." +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    // A security tool that prints `output` and exits with `status`, noting "start" and "end" of
    // each run in runs.txt. A gated run waits (up to 20 s) for the file "release" before it
    // prints.
    void scriptSecurity(const std::string& output, int status = 0, bool gated = false) {
        writeFile(m_folder / "listing.txt", output);
        const std::string runs = "'" + (m_folder / "runs.txt").string() + "'";
        const std::string gate =
            gated ? "i=0\nwhile [ ! -e '" + (m_folder / "release").string() +
                        "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done\n"
                  : "";
        writeScript(m_folder / "tools" / "security",
                    "[ \"$1 $2\" = \"find-identity -v\" ] || exit 64\necho start >> " + runs +
                        "\n" + gate + "cat '" + (m_folder / "listing.txt").string() +
                        "'\necho end >> " + runs + "\nexit " + std::to_string(status));
    }

    // How many times the tool has started.
    [[nodiscard]] int toolRuns() const {
        std::istringstream lines(readFile(m_folder / "runs.txt"));
        int starts = 0;
        for (std::string line; std::getline(lines, line);)
            starts += line == "start" ? 1 : 0;
        return starts;
    }

    [[nodiscard]] std::vector<std::pair<std::string, std::string>> cachedPairs() const {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& pair : m_defaults.array(kCodeSigningIdentitiesDefaultsKey)
                                    .value_or(ov::PlistValue::Array{})) {
            pairs.emplace_back(pair.asArray().at(0).asString(), pair.asArray().at(1).asString());
        }
        return pairs;
    }

    TempDir m_folder;
    ScopedEnvironment m_tools;
    ScopedEnvironment m_config;
    ov::UserDefaults m_defaults;
};

TEST_F(CodeSigningCenterTest, ListsEachDeveloperIDIdentityOnceByItsKind) {
    scriptSecurity(kListing);
    CodeSigningCenter center(m_defaults);

    EXPECT_EQ(center.installerIdentities(),
              (std::vector<CodeSigningIdentity>{
                  {kInstallerHash, "Developer ID Installer: Test Maker (TEAM123456)"},
                  {kLowerHash, "Developer ID Installer: Lower Hex (TEAM654321)"}}));
    EXPECT_EQ(center.applicationIdentities(),
              (std::vector<CodeSigningIdentity>{
                  {kApplicationHash, "Developer ID Application: Test Maker (TEAM123456)"}}));

    // The cache keeps every Developer ID identity, the lower-case prefix included; the kind
    // filter applies when it is read.
    EXPECT_EQ(cachedPairs(),
              (std::vector<std::pair<std::string, std::string>>{
                  {kInstallerHash, "Developer ID Installer: Test Maker (TEAM123456)"},
                  {kLowerPrefixHash, "developer id installer: Lower Prefix (TEAM000000)"},
                  {kApplicationHash, "Developer ID Application: Test Maker (TEAM123456)"},
                  {kLowerHash, "Developer ID Installer: Lower Hex (TEAM654321)"}}));
    EXPECT_EQ(center.fetchSigningIdentities(false, kDeveloperIDInstaller),
              center.installerIdentities());

    EXPECT_TRUE(center.installerIdentityWithHash(kLowerHash));
    EXPECT_FALSE(center.installerIdentityWithHash("ABCDEF0123456789ABCDEF0123456789ABCDEF01"))
        << "the hash is compared with its letter case";
    EXPECT_FALSE(center.installerIdentityWithHash(kApplicationHash));
    EXPECT_TRUE(center.applicationIdentityWithHash(kApplicationHash));
}

TEST_F(CodeSigningCenterTest, AFailedListingGivesNoIdentitiesAndKeepsTheCache) {
    // One pair in a list; written out, since a list of one list reads as a copy of that list to
    // some compilers.
    ov::PlistValue::Array cached;
    cached.push_back(ov::PlistValue(
        ov::PlistValue::Array{kInstallerHash, "Developer ID Installer: Cached (TEAM123456)"}));
    m_defaults.set(kCodeSigningIdentitiesDefaultsKey, ov::PlistValue(cached));
    scriptSecurity(kListing, 1);

    CodeSigningCenter center(m_defaults);
    EXPECT_TRUE(center.installerIdentities().empty());
    EXPECT_TRUE(center.applicationIdentities().empty());
    EXPECT_EQ(m_defaults.array(kCodeSigningIdentitiesDefaultsKey), cached);
    EXPECT_EQ(center.fetchSigningIdentities(false, kDeveloperIDInstaller),
              (std::vector<CodeSigningIdentity>{
                  {kInstallerHash, "Developer ID Installer: Cached (TEAM123456)"}}));
}

TEST_F(CodeSigningCenterTest, ARefreshReplacesTheListsAndAnnouncesOnceOnTheMainQueue) {
    scriptSecurity("     0 valid identities found\n");
    CodeSigningCenter center(m_defaults);
    EXPECT_TRUE(center.installerIdentities().empty());

    int posts = 0;
    bool onMainThread = false;
    auto token = ov::NotificationCenter::defaultCenter().addObserver(
        CodeSigningIdentitiesDidChangeNotificationName, nullptr, std::nullopt,
        [&](const ov::Notification&) {
            ++posts;
            onMainThread = ov::MainQueue::isMainThread();
            ov::MainQueue::stop();
        });
    scriptSecurity(kListing);
    center.refreshSigningIdentities();
    ov::MainQueue::runFor(std::chrono::seconds(20));
    ov::MainQueue::runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(center.installerIdentities().size(), 2U);
    EXPECT_EQ(center.applicationIdentities().size(), 1U);

    // A refresh whose listing fails still announces, with empty lists.
    scriptSecurity("", 1);
    center.refreshSigningIdentities();
    ov::MainQueue::runFor(std::chrono::seconds(20));
    EXPECT_EQ(posts, 2);
    EXPECT_TRUE(center.installerIdentities().empty());
}

// What windows read never runs the tool: the list once filled, else the cache of the last
// listing; and a refresh fills both kinds from one run.
TEST_F(CodeSigningCenterTest, KnownIdentitiesNeverRunTheToolAndARefreshRunsItOnce) {
    ov::PlistValue::Array cached;
    cached.push_back(ov::PlistValue(
        ov::PlistValue::Array{kInstallerHash, "Developer ID Installer: Cached (TEAM123456)"}));
    cached.push_back(ov::PlistValue(
        ov::PlistValue::Array{kApplicationHash, "Developer ID Application: Cached (TEAM123456)"}));
    m_defaults.set(kCodeSigningIdentitiesDefaultsKey, ov::PlistValue(cached));
    scriptSecurity(kListing);
    CodeSigningCenter center(m_defaults);

    EXPECT_EQ(center.knownInstallerIdentities(),
              (std::vector<CodeSigningIdentity>{
                  {kInstallerHash, "Developer ID Installer: Cached (TEAM123456)"}}));
    EXPECT_EQ(toolRuns(), 0);

    center.refreshSigningIdentities();
    center.waitForRefreshes();
    (void)ov::MainQueue::runDueTasks();
    EXPECT_EQ(toolRuns(), 1);
    EXPECT_EQ(center.knownInstallerIdentities(), center.installerIdentities());
    EXPECT_EQ(center.knownInstallerIdentities().size(), 2U);
    EXPECT_EQ(center.applicationIdentities().size(), 1U);
    EXPECT_EQ(cachedPairs().size(), 4U) << "every Developer ID identity is cached";
    EXPECT_EQ(toolRuns(), 1) << "both lists were filled by the refresh";

    // While another thread fills a list by running the tool, what windows read comes at once:
    // the listing is still waiting for its release when the answer is there.
    CodeSigningCenter filling(m_defaults);
    scriptSecurity(kListing, 0, true);
    writeFile(m_folder / "runs.txt", "");
    std::thread listing([&] { EXPECT_EQ(filling.applicationIdentities().size(), 1U); });
    for (int wait = 0; wait < 400 && toolRuns() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<CodeSigningIdentity> known = filling.knownInstallerIdentities();
    const std::string runs = readFile(m_folder / "runs.txt");
    writeFile(m_folder / "release", "");
    listing.join();
    EXPECT_EQ(known.size(), 2U) << "the cache the refresh wrote";
    EXPECT_EQ(runs, "start\n") << "the listing had started and not ended";
    EXPECT_EQ(toolRuns(), 1);
}

// A listing still running when the program ends is waited for: its identities reach the cache,
// and the defaults it writes to are not torn down under it.
TEST_F(CodeSigningCenterTest, AListingRunningAtExitIsCachedBeforeTheProgramEnds) {
    scriptSecurity(kListing, 0, /*gated=*/true);
    const fs::path config = m_folder / "at-exit";
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            (void)CodeSigningCenter::sharedCenter(); // its first listing waits at the gate
            std::thread([release = m_folder / "release"] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                writeFile(release, "");
            }).detach();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    bool cached = false;
    for (const auto& entry : fs::recursive_directory_iterator(config))
        cached = cached || (entry.is_regular_file() &&
                            readFile(entry.path()).find(kInstallerHash) != std::string::npos);
    EXPECT_TRUE(cached) << "no file under " << config << " holds the listed identities";
}

} // namespace
