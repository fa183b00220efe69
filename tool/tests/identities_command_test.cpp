#include "platform/tools/tests/test_certificate_authority.h"
#include "tool/tests/tool_test_support.h"

#include <gtest/gtest.h>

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
    for (const std::string& name : {installerName, applicationName}) {
        ov::ProcessOptions import;
        import.executable = (fs::path(CW_TOOLS_OUTPUT_DIR) / "security").string();
        import.arguments = {"import", authority.makeIdentity(name).string()};
        import.environmentOverlay = home.environment();
        ov::ProcessResult imported = ov::runProcess(import);
        ASSERT_EQ(imported.status, 0) << name << ": " << imported.stderrText;
    }
    const std::string installerHash =
        testing::TestCertificateAuthority::fingerprintOf(authority.leafCertificate(installerName));

    ov::ProcessResult listed = runTool(home, {"identities"}, dir.path());
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.stdoutText, "Code Signing Identities\n" + std::string(48, '-') + "\n\u2022 " +
                                     installerName + "\n\t" + installerHash + "\n");
}

} // namespace
} // namespace cw
