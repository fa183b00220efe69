/*
 * Runs codeSignPackage on a real xar product with the project's own productsign and checks the
 * destination, the working tree and the log. SetUp imports a test identity and keeps its
 * fingerprint. operationWith then prepares an operation with an unsigned product and a stale file
 * at the destination, and notes how long the log is so that a test reads the lines of its own
 * step. It therefore has to run before stepLines or any comparison with m_unsigned.
 */
#include "app/build/build_error.h"
#include "app/build/code_sign_package.h"
#include "app/build/tests/build_test_support.h"
#include "platform/keychain/tests/private_secret_service.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"
#include "platform/tools/tests/test_certificate_authority.h"
#include "testing/run_command.h"

using namespace cw;
using namespace cw::testing_support;

namespace {

constexpr const char* kIdentityName = "Developer ID Installer: Test Maker (TEAM123456)";
// Matches no imported identity, so signing with it fails. A test can thus tell which of two
// identities was used.
constexpr const char* kUnknownHash = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Signing with our real productsign: a test certificate authority's identity in the test's own
// identities folder.
class CodeSignPackage : public ::testing::Test {
protected:
    void SetUp() override {
        CW_REQUIRE_SECRET_SERVICE();
        fs::create_directories(m_folder / "ca");
        cw::testing::TestCertificateAuthority authority(m_folder / "ca");
        const fs::path identity = authority.makeIdentity(kIdentityName);
        // The import runs as a separate command and finds the test's identities folder through
        // XDG_DATA_HOME, which the fixture has set by the time SetUp runs.
        const auto imported = cw::testing::runCommand(
            {std::string(CW_TOOLS_OUTPUT_DIR) + "/security", "import", identity.string()});
        ASSERT_EQ(imported.status, 0) << imported.errorText;
        // The tests name the identity by this fingerprint of its certificate, not by its common
        // name.
        m_hash = cw::testing::TestCertificateAuthority::fingerprintOf(
            authority.leafCertificate(kIdentityName));
    }

    // An operation whose working tree holds an unsigned product, and a stale file at the
    // destination.
    std::shared_ptr<BuildInstallerOperation> operationWith(GatekeeperScheme scheme,
                                                           std::optional<std::string> identity,
                                                           CommandLineBuildParams given = {}) {
        auto installer = installerWith({component("aaaaaaaaaa", "App")});
        installer->gatekeeperScheme = scheme;
        installer->codeSigningIdentity = std::move(identity);
        const fs::path destination = m_folder / "out" / "Demo.pkg";
        // Gives the tests something to lose: a successful step must replace this text and a failed
        // one must leave it alone.
        writeFile(destination, "stale");
        auto operation = BuildInstallerOperation::make(
            m_log, installer, destination, std::move(given), {}, BuildSteps{}, m_folder / "trees");
        fs::create_directories(m_folder / "trees");
        operation->createTemporaryFolders();
        // A single small entry is enough here, since signing needs a readable archive and not an
        // installable one. The archive must be finished before its bytes are read below.
        cw::pkg::XarWriter writer(operation->temporaryPackageURL());
        writer.addFile("Distribution", "<installer-gui-script minSpecVersion=\"1\"/>");
        (void)writer.finish();
        m_unsigned = readFile(operation->temporaryPackageURL());
        // The log is shared by the operations of a test, so each case starts reading where the
        // earlier ones stopped.
        m_logStart = m_log->output().size();
        return operation;
    }

    [[nodiscard]] std::vector<std::string> stepLines() const {
        return linesOf(m_log->output().substr(m_logStart));
    }

    TempDir m_folder;
    ScopedEnvironment m_tools{"CRATEWRIGHT_TOOLS_DIR", CW_TOOLS_OUTPUT_DIR};
    // Uses m_folder in its initializer, so it has to stay declared after it.
    ScopedEnvironment m_data{"XDG_DATA_HOME", (m_folder / "data").string()};
    std::shared_ptr<BuildLog> m_log = quietLog();
    std::string m_hash;
    std::string m_unsigned;
    size_t m_logStart = 0;
};

// Both cases pass an identity that could sign. The unsigned result is therefore due to the scheme
// or the command-line switch, not to a missing identity.
TEST_F(CodeSignPackage, MovesTheUnsignedProductIntoPlaceWhenNotSigning) {
    CommandLineBuildParams skip;
    skip.skipCodeSigningAndNotarization = true;
    const struct {
        const char* name;
        GatekeeperScheme scheme;
        CommandLineBuildParams given;
    } cases[] = {{"project does not sign", GatekeeperScheme::none, {}},
                 {"skipped on the command line", GatekeeperScheme::codeSignAndNotarize, skip}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto operation = operationWith(testCase.scheme, m_hash, testCase.given);
        codeSignPackage(*operation);
        const std::string rule(55, '-');
        EXPECT_EQ(stepLines(), (std::vector<std::string>{rule, "- Code Signing Package", rule,
                                                         "Not code signing.", "Done"}));
        // The destination has the product's exact bytes and the working tree no longer has the
        // file, so it was moved and not copied.
        EXPECT_EQ(readFile(operation->installerDestinationURL()), m_unsigned);
        EXPECT_FALSE(fs::exists(operation->temporaryPackageURL()));
    }
}

TEST_F(CodeSignPackage, SignsWithTheCommandLineIdentityBeforeTheProjects) {
    CommandLineBuildParams given;
    given.codeSigningIdentity = m_hash;
    // The project names the unknown identity and the command line the real one, so signing can
    // succeed only if the command line wins.
    const auto operation =
        operationWith(GatekeeperScheme::codeSignOnly, std::string(kUnknownHash), given);
    codeSignPackage(*operation);

    const auto lines = stepLines();
    ASSERT_GE(lines.size(), 4U);
    // The signed product is written beside the destination and renamed into place.
    const fs::path destination = operation->installerDestinationURL();
    EXPECT_NE(lines[3].find("productsign --sign " + m_hash + " " +
                            operation->temporaryPackageURL().string() + " " +
                            (destination.parent_path() / ".cratewright-").string()),
              std::string::npos)
        << lines[3];
    // Finding Demo.pkg alone shows that the temporary output was renamed and not left behind.
    EXPECT_EQ(folderListing(destination.parent_path()), std::vector<std::string>{"Demo.pkg"});
    EXPECT_EQ(lines.back(), "Done");
    const auto signatures =
        cw::pkg::XarReader::open(operation->installerDestinationURL()).signatures();
    EXPECT_FALSE(signatures.empty()) << "the destination holds the signed product";
    EXPECT_EQ(readFile(operation->temporaryPackageURL()), m_unsigned)
        << "the unsigned product stays in the working tree";
}

TEST_F(CodeSignPackage, AFailedSigningEndsTheStepWithTheToolsResult) {
    // Without an identity the command must have no --sign option, so the tool's name is followed
    // directly by the absolute path of the product, as in "productsign /".
    const struct {
        const char* name;
        std::optional<std::string> identity;
        const char* signArguments;
    } cases[] = {{"no identity anywhere", std::nullopt, "productsign /"},
                 {"an identity the tool does not have", kUnknownHash,
                  "productsign --sign FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF /"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto operation = operationWith(GatekeeperScheme::codeSignOnly, testCase.identity);
        try {
            codeSignPackage(*operation);
            FAIL() << "signing succeeded";
        } catch (const BuildError& error) {
            EXPECT_EQ(error.kind(), BuildError::Kind::taskError);
            EXPECT_EQ(error.message(), "Building the installer package failed.");
            // The tool's result travels with the error, so a caller can still see the exit status
            // behind the general message.
            ASSERT_TRUE(error.result());
            EXPECT_NE(error.result()->status, 0);
        }
        // Searching from m_logStart keeps the second case from matching the command logged by the
        // first.
        EXPECT_NE(m_log->output().find(testCase.signArguments, m_logStart), std::string::npos)
            << m_log->output();
        // The package that was there stays, and no partial file is left beside it.
        EXPECT_EQ(readFile(operation->installerDestinationURL()), "stale");
        EXPECT_EQ(folderListing(operation->installerDestinationURL().parent_path()),
                  std::vector<std::string>{"Demo.pkg"});
    }
}

} // namespace
