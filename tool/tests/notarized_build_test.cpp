/*
 * Builds a package with the real command-line tool from start to finish, signing it with a test
 * identity and sending it to a fake notary service. The fixture prepares folders, trust, identity
 * and document, and its environment map carries all of that to each program it runs. The tests
 * then differ in where the credentials come from: command-line options, a saved API-key account or
 * a saved Apple ID account. The two that succeed share one set of checks on the product.
 */
#include "app/build/notarization_center.h"
#include "platform/keychain/tests/private_secret_service.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/notary/tests/fake_notary_service.h"
#include "platform/tools/tests/test_certificate_authority.h"
#include "testing/run_command.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

using cw::testing::FakeNotaryService;
using cw::testing::LeafOptions;
using cw::testing::TestApiKey;

constexpr const char* kInstallerName = "Developer ID Installer: Test Maker (TEAM123456)";

// A signing identity, a fake notary service that knows one API key, and a new document that is
// to be signed and notarized, for whole builds of the command-line tool.
class NotarizedBuild : public ::testing::Test {
protected:
    void SetUp() override {
        CW_REQUIRE_SECRET_SERVICE();
        m_service = std::make_unique<FakeNotaryService>(m_key);
        // The service's variables are assigned first and the folders added to them; assigning the
        // map later would drop the folders.
        m_environment = m_service->environment();
        for (const char* name : {"data", "config", "state", "trust", "ca", "tmp"})
            fs::create_directories(m_folder / name);
        // The tests put their account list below this same data folder, which is how the tool, a
        // separate process, comes to find it.
        m_environment["XDG_DATA_HOME"] = (m_folder / "data").string();
        m_environment["XDG_CONFIG_HOME"] = (m_folder / "config").string();
        m_environment["XDG_STATE_HOME"] = (m_folder / "state").string();
        m_environment["CRATEWRIGHT_TRUST_DIR"] = (m_folder / "trust").string();
        m_environment["TMPDIR"] = (m_folder / "tmp").string();

        // The authority is needed only during setup. What the tests use afterwards is the imported
        // identity, its hash and the copied root certificate.
        cw::testing::TestCertificateAuthority authority(m_folder / "ca");
        const auto identity =
            authority.makeIdentity(kInstallerName, LeafOptions::protectedBy("pw"));
        // The password has to match the one the identity was protected with. A failed ASSERT in
        // SetUp also keeps the test body from running.
        ASSERT_EQ(run(m_tools + "/security", {"import", identity.string(), "-P", "pw"}).status, 0);
        m_hash = cw::testing::TestCertificateAuthority::fingerprintOf(
            authority.leafCertificate(kInstallerName));
        // CRATEWRIGHT_TRUST_DIR names this folder, and the test root has to be in it before a
        // build verifies its signature or spctl assesses the product.
        fs::copy_file(authority.rootCertificate(), m_folder / "trust" / "root.pem");

        ASSERT_EQ(run(m_tool, {"create", "--package-name", "Fresh", m_document.string()}).status,
                  0);
        // A new document neither signs nor notarizes; this one is to do both.
        setProject("gatekeeperScheme", "codeSignAndNotarize");
    }

    // Puts the program in front of its arguments and runs it with the environment as it is at the
    // time of the call, so SetUp fills the map before its first run.
    cw::testing::CommandResult run(const std::string& program, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), program);
        return cw::testing::runCommand(arguments, {.environment = m_environment});
    }

    // Reads the document, changes one key under "installer" and writes it all back, so successive
    // calls add up and other settings stay as they were. The document must already exist.
    void setProject(const std::string& key, const std::string& value) {
        auto project = nlohmann::json::parse(cw::testing::readFile(m_document));
        project["installer"][key] = value;
        cw::testing::writeFile(m_document, project.dump(2));
    }

    // Notarized, stapled, verified by the build, accepted by spctl, and no key in the output.
    void expectNotarizedAndStapled(const cw::testing::CommandResult& build) {
        EXPECT_EQ(build.status, 0) << build.outputText;
        EXPECT_NE(build.outputText.find("Notarization succeeded."), std::string::npos);
        EXPECT_NE(build.outputText.find("The notarization ticket has been stapled to the "
                                        "installer."),
                  std::string::npos);
        EXPECT_NE(build.outputText.find("Verifying code signature..."), std::string::npos);
        // Looks in the package itself, so the check does not rest on the message printed by the
        // build.
        EXPECT_TRUE(cw::notary::stapledTicket(m_product));
        EXPECT_EQ(build.outputText.find("PRIVATE KEY"), std::string::npos);

        const auto assessed =
            run(m_tools + "/spctl", {"--assess", "-t", "install", "-v", m_product.string()});
        EXPECT_EQ(assessed.status, 0) << assessed.errorText;
        // spctl gives its verdict on standard error, even when it accepts. The comparison is
        // exact, so the source and origin lines count too.
        EXPECT_EQ(assessed.errorText,
                  m_product.string() +
                      ": accepted\nsource=Notarized Developer ID\norigin=" + kInstallerName + "\n");
        // Comparing with an empty list, instead of only asking whether it is empty, makes a
        // failure print the recorded problems.
        EXPECT_EQ(m_service->problems(), std::vector<std::string>{});
    }

    // Members are initialized in the order of declaration: the folder comes before the document
    // and product paths built from it. Destruction runs the other way, so the service goes while
    // the key and the folder still exist.
    cw::testing::TemporaryFolder m_folder;
    const TestApiKey m_key = TestApiKey::generate();
    std::unique_ptr<FakeNotaryService> m_service;
    std::map<std::string, std::string> m_environment;
    const std::string m_tools = CW_TOOLS_OUTPUT_DIR;
    const std::string m_tool = std::string(CW_BIN_OUTPUT_DIR) + "/cratewright";
    const fs::path m_document = m_folder / "Fresh.cratewright";
    const fs::path m_product = m_folder / "Fresh.pkg";
    // Fingerprint of the leaf certificate, set in SetUp. The tests name the signing identity by
    // it, as an option or in the document.
    std::string m_hash;
};

// The key given on the command line: signed with our productsign, notarized, stapled.
TEST_F(NotarizedBuild, EndsDoneWithTheTicketStapledAndTheProductAccepted) {
    // The key file lies outside the tmp folder that the tool gets as TMPDIR.
    const fs::path keyFile = m_folder / "AuthKey_TEST.p8";
    m_key.writePrivateKey(keyFile);
    expectNotarizedAndStapled(
        run(m_tool, {"build", m_document.string(), m_product.string(), "-identity", m_hash,
                     "-notarizationIssuerID", m_key.issuerId, "-notarizationKeyID", m_key.keyId,
                     "-notarizationKeyFilePath", keyFile.string()}));
}

// The project's saved API-key account: its key comes from the secret store through a temporary
// file that is gone after the build; the account list never holds the key.
TEST_F(NotarizedBuild, WithTheProjectsAPIKeyAccountEndsStapledAndLeavesNoKeyFile) {
    const fs::path list = m_folder / "data" / "Cratewright" / "Notarization Identities.plist";
    cw::NotarizationCenter center(list);
    auto account =
        std::make_shared<cw::NotarizationIdentity>(cw::NotarizationIdentity::Kind::apiKey);
    account->setIssuerID(m_key.issuerId);
    account->setKeyID(m_key.keyId);
    account->setKeyContents(m_key.privateKeyPem);
    center.addIdentity(account);
    // Checked before the build, so this covers what addIdentity itself has written.
    EXPECT_EQ(cw::testing::readFile(list).find("PRIVATE KEY"), std::string::npos);
    // The document holds only the account's identifier; the account is found in the list through
    // it.
    setProject("notarizationIdentity", account->uuid());
    setProject("codeSigningIdentity", m_hash);

    // No options are given, so the signing identity and the account both have to come from the
    // document.
    const auto build = run(m_tool, {"build", m_document.string(), m_product.string()});
    expectNotarizedAndStapled(build);
    EXPECT_NE(build.outputText.find("Using the API key " + m_key.keyId +
                                    " saved in the application settings."),
              std::string::npos)
        << build.outputText;
    // The tool had this folder as TMPDIR. SetUp created it, so the walk works even when nothing
    // was left in it.
    for (const auto& entry : fs::recursive_directory_iterator(m_folder / "tmp"))
        EXPECT_NE(entry.path().extension(), ".p8") << entry.path();
    // The checks above are EXPECTs, which let the test go on after a failure, so the account is
    // removed then too.
    center.removeIdentity(account);
}

// An Apple ID account cannot notarize from here: the build fails with our notarytool's one line,
// and the password shows nowhere.
TEST_F(NotarizedBuild, WithAnAppleIDAccountFailsWithTheToolsOneLine) {
    const fs::path list = m_folder / "data" / "Cratewright" / "Notarization Identities.plist";
    cw::NotarizationCenter center(list);
    auto account = std::make_shared<cw::NotarizationIdentity>();
    account->setUsername("developer@example.com");
    account->setTeamID("TEAM123456");
    account->setPassword("abcd-efgh-ijkl-mnop");
    center.addIdentity(account);
    setProject("notarizationIdentity", account->uuid());
    setProject("codeSigningIdentity", m_hash);

    const auto build = run(m_tool, {"build", m_document.string(), m_product.string()});
    EXPECT_EQ(build.status, 6) << build.outputText;
    // The line is looked for in standard output, where the build's log goes, and not in standard
    // error.
    EXPECT_NE(build.outputText.find("Error: Apple ID and app-specific password credentials are "
                                    "not supported here"),
              std::string::npos)
        << build.outputText;
    // Both streams are searched together, and the first half of the password is enough to find the
    // whole of it.
    EXPECT_EQ((build.outputText + build.errorText).find("abcd-efgh"), std::string::npos);
    center.removeIdentity(account);
}

} // namespace
