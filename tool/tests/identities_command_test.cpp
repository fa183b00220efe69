/*
 * Runs the built cratewright executable on identities made by a test certificate authority and
 * compares what it prints. One test imports two identities with the security tool under the home's
 * environment, then lists them from the same home. The other gives the tool a folder with a
 * password-protected identity and a session bus address that leads nowhere, and checks that the
 * listing and a later build explain the problem in the same words.
 */
#include "platform/tools/tests/test_certificate_authority.h"
#include "tool/tests/tool_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cw {
namespace {

using namespace tool_testing;

TEST(IdentitiesCommand, ListsOnlyInstallerIdentitiesWithTheirHashes) {
    TempDir dir;
    ToolHome home(dir / "home-root");
    fs::create_directories(dir / "authority");
    testing::TestCertificateAuthority authority(dir / "authority");
    const std::string installerName = "Developer ID Installer: Test Maker (TEAM123456)";
    const std::string applicationName = "Developer ID Application: Test Maker (TEAM123456)";
    // Both names share maker and team, so the kind of certificate is the difference the listing
    // has to notice.
    for (const std::string& name : {installerName, applicationName}) {
        ov::ProcessOptions import;
        import.executable = (fs::path(CW_TOOLS_OUTPUT_DIR) / "security").string();
        import.arguments = {"import", authority.makeIdentity(name).string()};
        import.environmentOverlay = home.environment();
        ov::ProcessResult imported = ov::runProcess(import);
        // A failed import ends the test here, so that it cannot pass for a fault in the listing.
        ASSERT_EQ(imported.status, 0) << name << ": " << imported.stderrText;
    }
    const std::string installerHash =
        testing::TestCertificateAuthority::fingerprintOf(authority.leafCertificate(installerName));

    ov::ProcessResult listed = runTool(home, {"identities"}, dir.path());
    EXPECT_EQ(listed.status, 0);
    // The whole output is compared: heading, 48 dashes, one bulleted name and its hash after a
    // tab. A line for the application identity would break the equality.
    EXPECT_EQ(listed.stdoutText, "Code Signing Identities\n" + std::string(48, '-') + "\n\u2022 " +
                                     installerName + "\n\t" + installerHash + "\n");
}

TEST(IdentitiesCommand, SaysWhenTheSecretStoreCannotBeReached) {
    TempDir dir;
    ToolHome home(dir / "home-root");
    fs::create_directories(dir / "authority");
    testing::TestCertificateAuthority authority(dir / "authority");
    const std::string name = "Developer ID Installer: Test Maker (TEAM123456)";
    // A password-protected identity in the folder, whose password only a secret store could
    // give: with no session bus there is none.
    const fs::path identities = dir / "identities";
    fs::create_directories(identities);
    fs::copy_file(authority.makeIdentity(name, testing::LeafOptions::protectedBy("secret")),
                  identities / "maker.p12");
    // runTool lays these over the home's variables. Nothing creates the no-bus path, so a
    // connection to it cannot succeed.
    const std::map<std::string, std::string> noBus = {
        {"CRATEWRIGHT_IDENTITIES_DIR", identities.string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()}};

    ov::ProcessResult listed = runTool(home, {"identities"}, dir.path(), noBus);
    // An identity that cannot be opened does not fail the listing: the status stays 0 and the
    // explanation goes to standard error.
    EXPECT_EQ(listed.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(listed.stdoutText.rfind("Code Signing Identities\n", 0), 0u);
    EXPECT_NE(listed.stdoutText.find("There are no code signing identities available."),
              std::string::npos);
    EXPECT_NE(listed.stderrText.find((identities / "maker.p12").string()), std::string::npos)
        << listed.stderrText;
    EXPECT_NE(listed.stderrText.find("secret store, which cannot be reached"), std::string::npos)
        << listed.stderrText;

    // A build that signs with it says the same after its log.
    ASSERT_EQ(runTool(home, {"create", "Signed.cratewright"}, dir.path()).status, 0);
    nlohmann::json document = nlohmann::json::parse(readFile(dir / "Signed.cratewright"));
    // The scheme makes the build sign, so that it needs the identity that cannot be opened.
    document["installer"]["gatekeeperScheme"] = "codeSignOnly";
    writeFile(dir / "Signed.cratewright", document.dump());
    ov::ProcessResult built =
        runTool(home, {"build", "Signed.cratewright", "signed.pkg", "-identity", "Test Maker"},
                dir.path(), noBus);
    EXPECT_EQ(built.status, 6);
    EXPECT_NE(built.stderrText.find("secret store, which cannot be reached"), std::string::npos)
        << built.stderrText;
    // The failed signing must not leave a package at the destination.
    EXPECT_FALSE(fs::exists(dir / "signed.pkg"));
}

} // namespace
} // namespace cw
