#include "app/build/build_error.h"
#include "app/build/notarization_center.h"
#include "app/build/notarization_credentials.h"
#include "app/build/tests/build_test_support.h"
#include "platform/keychain/tests/private_secret_service.h"

#include <sstream>
#include <unistd.h>

using namespace cw;
using namespace cw::testing_support;

namespace {

using Password = NotarizationParams::AppSpecificPassword;
using APIKey = NotarizationParams::APIKey;
using Keychain = NotarizationParams::Keychain;

constexpr const char* kStoredUUID = "0A1B2C3D-0000-4000-8000-000000000001";
constexpr const char* kOtherUUID = "0A1B2C3D-0000-4000-8000-000000000002";

NotarizationParams withPassword(Password credentials) {
    NotarizationParams params;
    params.appSpecificPassword = std::move(credentials);
    return params;
}
NotarizationParams withAPIKey(APIKey credentials) {
    NotarizationParams params;
    params.apiKey = std::move(credentials);
    return params;
}
NotarizationParams withKeychain(Keychain credentials) {
    NotarizationParams params;
    params.keychain = std::move(credentials);
    return params;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether `expected` appear in `lines` one right after the other.
bool containsRun(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    if (expected.empty()) {
        return true;
    }
    return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
}

struct StoredAccount {
    std::string team;
    std::optional<std::string> password;
};

struct Case {
    const char* name;
    CommandLineBuildParams given;
    GatekeeperScheme scheme = GatekeeperScheme::none;
    std::optional<std::string> projectAccount;
    std::optional<StoredAccount> stored;
    std::optional<NotarizationParams> expected;
    std::string error;
    std::vector<std::string> lines;
};

CommandLineBuildParams passwordAndKeyOnCommandLine() {
    CommandLineBuildParams given;
    given.notarizationAppleID = "cli@example.com";
    given.notarizationPassword = "cli-secret";
    given.notarizationTeamID = "CLITEAM001";
    given.notarizationIssuerID = "issuer";
    given.notarizationKeyID = "KEY123";
    given.notarizationKeyFilePath = "/keys/AuthKey.p8";
    return given;
}

class NotarizationCredentials : public ::testing::Test {
protected:
    void SetUp() override { CW_REQUIRE_SECRET_SERVICE(); }

    TempDir m_folder;
};

TEST_F(NotarizationCredentials, ChoosesFromTheCommandLineElseFromTheProjectsAccount) {
    const std::string kMissingPassword =
        "Building the installer failed because the Apple ID app-specific password for "
        "notarization is missing. Check the password for the Apple ID in the application settings.";
    const std::string kMissingAccount =
        "Building the installer failed because the notarization Apple ID and password are missing.";

    CommandLineBuildParams skip = passwordAndKeyOnCommandLine();
    skip.skipCodeSigningAndNotarization = true;
    CommandLineBuildParams keyOnly = passwordAndKeyOnCommandLine();
    keyOnly.notarizationPassword.reset();
    CommandLineBuildParams noPassword;
    noPassword.notarizationAppleID = "cli@example.com";
    noPassword.notarizationTeamID = "CLITEAM001";
    CommandLineBuildParams profile;
    profile.notarizationKeychainProfileName = "notary-profile";
    CommandLineBuildParams empties;
    empties.notarizationAppleID = "";
    empties.notarizationPassword = "";
    empties.notarizationTeamID = "";

    const std::vector<Case> cases = {
        {"skip wins over credentials",
         skip,
         GatekeeperScheme::codeSignAndNotarize,
         kStoredUUID,
         StoredAccount{"TEAM000001", "stored-secret"},
         std::nullopt,
         "",
         {"Notarizing not enabled."}},
        {"password wins over API key",
         passwordAndKeyOnCommandLine(),
         GatekeeperScheme::none,
         std::nullopt,
         std::nullopt,
         withPassword({"cli@example.com", "CLITEAM001", "cli-secret"}),
         "",
         {"Using Password-based credentials specified in command line options."}},
        {"API key",
         keyOnly,
         GatekeeperScheme::none,
         std::nullopt,
         std::nullopt,
         withAPIKey({"KEY123", "/keys/AuthKey.p8", "issuer"}),
         "",
         {"Using API Key-based credentials specified in command line options."}},
        {"keychain profile",
         profile,
         GatekeeperScheme::none,
         std::nullopt,
         std::nullopt,
         withKeychain({"notary-profile", std::nullopt}),
         "",
         {"Using Keychain-based credentials specified in command line options."}},
        {"empty texts count as given",
         empties,
         GatekeeperScheme::none,
         std::nullopt,
         std::nullopt,
         withPassword({"", "", ""}),
         "",
         {"Using Password-based credentials specified in command line options."}},
        {"incomplete command line, project does not notarize",
         noPassword,
         GatekeeperScheme::codeSignOnly,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "",
         {"Notarizing not enabled."}},
        {"incomplete command line, project's account used",
         noPassword,
         GatekeeperScheme::codeSignAndNotarize,
         kStoredUUID,
         StoredAccount{"TEAM000001", "stored-secret"},
         withPassword({"", "TEAM000001", "stored-secret"}),
         "",
         {}},
        {"project names no account",
         {},
         GatekeeperScheme::codeSignAndNotarize,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "Notarizing the installer failed because there are no notarization credentials "
         "specified.",
         {}},
        {"unknown account, none stored",
         {},
         GatekeeperScheme::codeSignAndNotarize,
         kOtherUUID,
         std::nullopt,
         std::nullopt,
         kMissingAccount,
         {std::string("Identity UUID: <") + kOtherUUID + ">", "No Available Identities"}},
        {"unknown account, one stored",
         {},
         GatekeeperScheme::codeSignAndNotarize,
         kOtherUUID,
         StoredAccount{"TEAM000001", std::nullopt},
         std::nullopt,
         kMissingAccount,
         {std::string("Identity UUID: <") + kOtherUUID + ">",
          "Available Identities:", std::string("  \u2013 ") + kStoredUUID + " :: @ / TEAM000001"}},
        {"stored account without password",
         {},
         GatekeeperScheme::codeSignAndNotarize,
         kStoredUUID,
         StoredAccount{"TEAM000001", std::nullopt},
         std::nullopt,
         kMissingPassword,
         {}},
        {"stored account with empty team",
         {},
         GatekeeperScheme::codeSignAndNotarize,
         kStoredUUID,
         StoredAccount{"", "stored-secret"},
         std::nullopt,
         "notarytool requires the Team ID.\nSpecify a Team ID to use notarytool.\nnotarytool is "
         "required to notarize installers.",
         {}},
    };

    int number = 0;
    for (Case testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path file = m_folder / ("list-" + std::to_string(++number) + ".plist");
        NotarizationCenter center(file);
        // Each case has an Apple ID of its own, so the cases never share a stored secret.
        const std::string username = "case" + std::to_string(number) + "@example.com";
        if (testCase.stored) {
            auto account = std::make_shared<NotarizationIdentity>();
            account->setUuid(kStoredUUID);
            account->setUsername(username);
            account->setTeamID(testCase.stored->team);
            account->setPassword(testCase.stored->password);
            center.addIdentity(account);
        }
        if (testCase.expected && testCase.expected->appSpecificPassword &&
            testCase.expected->appSpecificPassword->appleID.empty() && testCase.stored) {
            testCase.expected->appSpecificPassword->appleID = username;
        }
        for (auto& line : testCase.lines) {
            const auto at = line.find(" :: @ / ");
            if (at != std::string::npos) {
                line.replace(at, 8, " :: " + username + " / ");
            }
        }

        auto installer = installerWith({component("aaaaaaaaaa", "App")});
        installer->gatekeeperScheme = testCase.scheme;
        installer->notarizationIdentity = testCase.projectAccount;
        const auto log = quietLog();
        const auto operation = BuildInstallerOperation::make(
            log, installer, "/nowhere/Demo.pkg", testCase.given, {}, BuildSteps{}, m_folder.path());

        std::optional<NotarizationParams> chosen;
        std::string error;
        try {
            chosen = chooseNotarizationCredentials(*operation, center);
        } catch (const BuildError& thrown) {
            EXPECT_EQ(thrown.kind(), BuildError::Kind::notarizationError);
            error = thrown.message();
        }
        EXPECT_EQ(error, testCase.error);
        EXPECT_EQ(chosen, testCase.expected);
        const auto lines = linesOf(log->output());
        EXPECT_TRUE(containsRun(lines, testCase.lines)) << log->output();
        EXPECT_EQ(log->output().find("secret"), std::string::npos) << log->output();
        if (testCase.error.empty()) {
            EXPECT_TRUE(containsRun(lines, {"Done"}));
        }
        if (testCase.stored) {
            center.removeIdentity(center.identities().front());
        }
    }
}

// An API-key account: notarytool gets the issuer, the key ID and a private file with the key,
// which is gone once the chosen credentials are.
TEST_F(NotarizationCredentials, AnAPIKeyAccountGoesToAPrivateFileThatEndsWithTheCredentials) {
    const std::string key = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMG\n-----END PRIVATE KEY-----";
    NotarizationCenter center(m_folder / "list.plist");
    auto account = std::make_shared<NotarizationIdentity>(NotarizationIdentity::Kind::apiKey);
    account->setUuid(kStoredUUID);
    account->setIssuerID("69a6de7e-0000-47e3-e053-5b8c7c11a4d1");
    account->setKeyID(std::string("KEYFILE") + std::to_string(::getpid()));
    account->setKeyContents(key);
    center.addIdentity(account);

    auto installer = installerWith({component("aaaaaaaaaa", "App")});
    installer->gatekeeperScheme = GatekeeperScheme::codeSignAndNotarize;
    installer->notarizationIdentity = kStoredUUID;
    const auto log = quietLog();
    const auto operation = BuildInstallerOperation::make(log, installer, "/nowhere/Demo.pkg", {},
                                                         {}, BuildSteps{}, m_folder.path());

    fs::path keyFile;
    {
        const auto chosen = chooseNotarizationCredentials(*operation, center);
        ASSERT_TRUE(chosen && chosen->apiKey);
        EXPECT_FALSE(chosen->appSpecificPassword);
        EXPECT_EQ(chosen->apiKey->issuerID, account->issuerID());
        EXPECT_EQ(chosen->apiKey->keyID, account->keyID());
        keyFile = chosen->apiKey->keyFilePath;
        EXPECT_EQ(keyFile.filename(), "AuthKey_" + account->keyID() + ".p8");
        EXPECT_EQ(readFile(keyFile), key);
        EXPECT_EQ(fs::status(keyFile).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(keyFile.parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_EQ(chosen->appendCredentialArguments({}),
                  (std::vector<std::string>{"--issuer", account->issuerID(), "--key",
                                            keyFile.string(), "--key-id", account->keyID()}));
    }
    EXPECT_FALSE(fs::exists(keyFile));
    EXPECT_FALSE(fs::exists(keyFile.parent_path()));
    EXPECT_NE(log->output().find("Using the API key " + account->keyID() +
                                 " saved in the application settings."),
              std::string::npos)
        << log->output();
    EXPECT_EQ(log->output().find("PRIVATE KEY"), std::string::npos) << log->output();

    // Without its key the account cannot notarize; nothing is written.
    account->setKeyContents(std::nullopt);
    try {
        (void)chooseNotarizationCredentials(*operation, center);
        FAIL() << "an account without its key was used";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.message(),
                  "Building the installer failed because the App Store Connect API key for "
                  "notarization is missing. Check the API key account in the application "
                  "settings.");
    }
    center.removeIdentity(account);
}

TEST(NotarizationParams, AppendsTheArgumentsOfTheFirstKindPresent) {
    NotarizationParams everything = withPassword({"id@example.com", "TEAM", "pw"});
    everything.apiKey = APIKey{"KEY", "/k.p8", "ISS"};
    NotarizationParams keyAndPassword = everything;
    everything.keychain = Keychain{"profile", "/home/me/login.keyring"};

    const struct {
        NotarizationParams params;
        std::vector<std::string> expected;
    } cases[] = {
        {everything,
         {"submit", "--keychain-profile", "profile", "--keychain", "/home/me/login.keyring"}},
        {withKeychain({"profile", std::nullopt}), {"submit", "--keychain-profile", "profile"}},
        {keyAndPassword, {"submit", "--issuer", "ISS", "--key", "/k.p8", "--key-id", "KEY"}},
        {withPassword({"id@example.com", "TEAM", "pw"}),
         {"submit", "--apple-id", "id@example.com", "--password", "pw", "--team-id", "TEAM"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.params.appendCredentialArguments({"submit"}), testCase.expected);
    }

    try {
        (void)NotarizationParams{}.appendCredentialArguments({"submit"});
        FAIL() << "no credentials were accepted";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::validationError);
        EXPECT_EQ(error.message(), "There are not enough credentials to notarize the installer.");
    }
}

TEST(NotarizationParams, PasswordNeverAppearsInTheLoggedCommandLine) {
    const auto arguments = withPassword({"id@example.com", "TEAM", "abcd-efgh-ijkl-mnop"})
                               .appendCredentialArguments({"notarytool", "submit", "/x/Demo.pkg"});
    const std::string line = PIOperation::loggedCommandLine("/usr/bin/xcrun", arguments);
    EXPECT_EQ(line.find("abcd-efgh"), std::string::npos) << line;
    EXPECT_NE(line.find("--password XXXXXXXX --team-id TEAM"), std::string::npos) << line;
}

} // namespace
