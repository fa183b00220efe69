#include "app/build/code_signing_center.h"
#include "app/build/tests/build_test_support.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"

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

    // A security tool that prints `output` and exits with `status`.
    void scriptSecurity(const std::string& output, int status = 0) {
        writeFile(m_folder / "listing.txt", output);
        writeScript(m_folder / "tools" / "security",
                    "[ \"$1 $2\" = \"find-identity -v\" ] || exit 64\ncat '" +
                        (m_folder / "listing.txt").string() + "'\nexit " + std::to_string(status));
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

} // namespace
