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

// A whole build with an API key against the fake notary service: signed with our productsign,
// notarized, stapled, verified by the build, and accepted by spctl afterwards.
TEST(NotarizedBuild, EndsDoneWithTheTicketStapledAndTheProductAccepted) {
    CW_REQUIRE_SECRET_SERVICE();
    cw::testing::TemporaryFolder folder;
    const TestApiKey key = TestApiKey::generate();
    FakeNotaryService service(key);

    std::map<std::string, std::string> environment = service.environment();
    for (const char* name : {"data", "config", "state", "trust", "ca"})
        fs::create_directories(folder / name);
    environment["XDG_DATA_HOME"] = (folder / "data").string();
    environment["XDG_CONFIG_HOME"] = (folder / "config").string();
    environment["XDG_STATE_HOME"] = (folder / "state").string();
    environment["CRATEWRIGHT_TRUST_DIR"] = (folder / "trust").string();
    const auto run = [&](const std::string& program, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), program);
        return cw::testing::runCommand(arguments, {.environment = environment});
    };
    const std::string tools = CW_TOOLS_OUTPUT_DIR;

    cw::testing::TestCertificateAuthority authority(folder / "ca");
    const auto identity = authority.makeIdentity(kInstallerName, LeafOptions::protectedBy("pw"));
    ASSERT_EQ(run(tools + "/security", {"import", identity.string(), "-P", "pw"}).status, 0);
    const std::string hash = cw::testing::TestCertificateAuthority::fingerprintOf(
        authority.leafCertificate(kInstallerName));
    fs::copy_file(authority.rootCertificate(), folder / "trust" / "root.pem");
    const fs::path keyFile = folder / "AuthKey_TEST.p8";
    key.writePrivateKey(keyFile);

    const std::string tool = std::string(CW_BIN_OUTPUT_DIR) + "/cratewright";
    const fs::path document = folder / "Fresh.cratewright";
    const fs::path product = folder / "Fresh.pkg";
    ASSERT_EQ(run(tool, {"create", "--package-name", "Fresh", document.string()}).status, 0);
    // A new document neither signs nor notarizes; this one is to do both.
    auto project = nlohmann::json::parse(cw::testing::readFile(document));
    project["installer"]["gatekeeperScheme"] = "codeSignAndNotarize";
    cw::testing::writeFile(document, project.dump(2));

    const auto build = run(tool, {"build", document.string(), product.string(), "-identity", hash,
                                  "-notarizationIssuerID", key.issuerId, "-notarizationKeyID",
                                  key.keyId, "-notarizationKeyFilePath", keyFile.string()});
    EXPECT_EQ(build.status, 0) << build.outputText;
    EXPECT_NE(build.outputText.find("Notarization succeeded."), std::string::npos);
    EXPECT_NE(build.outputText.find("The notarization ticket has been stapled to the installer."),
              std::string::npos);
    EXPECT_NE(build.outputText.find("Verifying code signature..."), std::string::npos);
    EXPECT_TRUE(cw::notary::stapledTicket(product));
    EXPECT_EQ(build.outputText.find("PRIVATE KEY"), std::string::npos);

    const auto assessed =
        run(tools + "/spctl", {"--assess", "-t", "install", "-v", product.string()});
    EXPECT_EQ(assessed.status, 0) << assessed.errorText;
    EXPECT_EQ(assessed.errorText,
              product.string() +
                  ": accepted\nsource=Notarized Developer ID\norigin=" + kInstallerName + "\n");
    EXPECT_EQ(service.problems(), std::vector<std::string>{});
}

} // namespace
