/*
 * Checks the step that asks spctl whether the finished product is accepted. One test goes through
 * the builds for which there is nothing to verify, the other through the answers to the two spctl
 * calls. The status query comes first, and the assessment follows only if that query succeeded.
 * The fixture stores credentials in the operation by hand, which is what tells the step that the
 * build notarized.
 */
#include "app/build/build_error.h"
#include "app/build/package_verification.h"
#include "fake_notary_tools.h"
#include "foundation/main_queue.h"

#include <chrono>
#include <gtest/gtest.h>

namespace cw {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Fake tools, a destination with a space in the product's name, and a log that makeOperation reads
// when it is called, so a new log must be set first.
class PackageVerificationTest : public ::testing::Test {
protected:
    // The default arguments describe a build that does get verified. Each of them can be changed
    // to give the step a reason to do nothing.
    std::shared_ptr<BuildInstallerOperation>
    makeOperation(GatekeeperScheme scheme = GatekeeperScheme::codeSignAndNotarize,
                  bool skip = false, bool notarized = true) {
        auto installer = installerWith({component("aaaaaaaaaa", "A")});
        installer->gatekeeperScheme = scheme;
        CommandLineBuildParams cmdLine;
        cmdLine.skipCodeSigningAndNotarization = skip;
        auto operation = BuildInstallerOperation::make(log, installer, product(), cmdLine, {},
                                                       BuildSteps{}, temporary.path());
        if (notarized) {
            NotarizationParams params;
            params.keychain = NotarizationParams::Keychain{"ci-profile", std::nullopt};
            operation->setNotarizationParams(params);
        }
        return operation;
    }

    [[nodiscard]] fs::path product() const { return destination / "My Demo.pkg"; }
    [[nodiscard]] std::string spctl() const { return (tools.path() / "spctl").string(); }
    // Ends with a single line break. The tests append what follows: an empty line and "Done" on
    // success, or the block with the verdict on failure.
    [[nodiscard]] std::string assessCommand() const {
        return spctl() + " --assess -t install --ignore-cache --no-cache -vvvvvv --raw \"" +
               product().string() + "\"\n";
    }

    FakeNotaryTools tools;
    TempDir destination;
    TempDir temporary;
    std::shared_ptr<BuildLog> log = quietLog();
};

TEST_F(PackageVerificationTest, OnlyCountsTheStepWhenTheBuildDidNotNotarize) {
    // The tool is there to be run, so the empty list of calls at the end has a meaning.
    tools.install("spctl");
    struct Case {
        const char* name;
        GatekeeperScheme scheme;
        bool skip;
        bool notarized;
    };
    // The first, second and last rows each take away one condition and leave the others met, so
    // each condition is shown to be enough alone.
    const std::vector<Case> cases = {
        {"signing skipped on the command line", GatekeeperScheme::codeSignAndNotarize, true, true},
        {"no Gatekeeper scheme", GatekeeperScheme::none, false, true},
        {"code signing only", GatekeeperScheme::codeSignOnly, false, false},
        {"no credentials chosen", GatekeeperScheme::codeSignAndNotarize, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = quietLog();
        auto operation = makeOperation(c.scheme, c.skip, c.notarized);
        verifyPackage(*operation);
        // Not even the step's title is logged, yet the progress still moves by one.
        EXPECT_EQ(log->output(), "");
        EXPECT_EQ(settledProgress(*operation), 1);
    }
    EXPECT_EQ(tools.calls(), "");
}

TEST_F(PackageVerificationTest, AcceptsOnlyAProductSpctlReportsAccepted) {
    const std::string enabled = "assessments enabled\ndeveloper id enabled\n";
    const std::string warning =
        "###\n### Warning: spctl reports Developer ID is not enabled. This could cause the "
        "verification to fail. Turn on \"Allow applications from: App Store & Known "
        "Developers\" in macOS system settings.\n###\n";
    const std::string accepted = product().string() + ": accepted\nsource=Notarized Developer ID\n";
    const std::string rejected =
        product().string() + ": rejected\nsource=Unnotarized Developer ID\n";
    struct Case {
        const char* name;
        std::string statusOut;
        int statusExit;
        std::string assessErr; // spctl gives its verdict on standard error
        int assessExit;
        bool warns;
        std::optional<std::string> failure;
    };
    const std::string undetermined =
        "The system security assessment status could not be determined.";
    const std::string unverified =
        "The code signature and notarization of the installer could not be verified.";
    // A verdict counts if the text has ": accepted" and the status is 0; ":accepted" without the
    // space is refused. Developer ID or assessments being off leads to a warning but does not
    // change the result.
    const std::vector<Case> cases = {
        {"enabled and accepted", enabled, 0, accepted, 0, false, std::nullopt},
        {"Developer ID not enabled", "assessments enabled\n", 0, accepted, 0, true, std::nullopt},
        {"assessments disabled", "assessments disabled\ndeveloper id enabled\n", 0, accepted, 0,
         true, std::nullopt},
        {"status query fails", "spctl: internal error\n", 1, accepted, 0, false, undetermined},
        {"rejected with status 0", enabled, 0, rejected, 0, false, unverified},
        {"accepted with a failure status", enabled, 0, accepted, 3, false, unverified},
        {"accepted written differently", enabled, 0, product().string() + ":accepted\n", 0, false,
         unverified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = quietLog();
        // The fake tools add to this file, and the comparison below expects the calls of one case
        // alone.
        std::remove((tools.path() / "calls.log").c_str());
        tools.answer("spctl", "--status", c.statusOut, "", c.statusExit);
        tools.answer("spctl", "--assess", "", c.assessErr, c.assessExit);
        auto operation = makeOperation();
        std::optional<BuildError> error;
        try {
            verifyPackage(*operation);
        } catch (const BuildError& thrown) {
            error = thrown;
        }

        const std::string text = log->output();
        const std::string statusPart = "- Verifying code signature...\n" + std::string(55, '-') +
                                       "\n" + spctl() + " --status -v\n\n" + c.statusOut;
        EXPECT_NE(text.find(statusPart), std::string::npos) << text;
        // Tested both ways: the warning must appear where expected and be absent elsewhere.
        EXPECT_EQ(text.find(warning) != std::string::npos, c.warns) << text;
        ASSERT_EQ(error.has_value(), c.failure.has_value()) << text;
        // An accepted product leaves no verdict in the log, since "Done" follows the command
        // directly.
        if (!c.failure) {
            EXPECT_NE(text.find(assessCommand() + "\nDone\n"), std::string::npos) << text;
            EXPECT_EQ(settledProgress(*operation), 1);
            continue;
        }
        EXPECT_EQ(error->kind(), BuildError::Kind::taskError);
        EXPECT_EQ(error->message(), *c.failure);
        // Has to stop the test when there is no result, because the lines below dereference it.
        ASSERT_TRUE(error->result());
        EXPECT_EQ(error->result()->stdErr, "");
        // A failed status query keeps its own output and status, and the assessment is never
        // started.
        if (*c.failure == undetermined) {
            EXPECT_EQ(*error->result(), (ExecuteResult{1, c.statusOut, ""}));
            EXPECT_EQ(tools.calls(), "spctl --status -v\n");
        } else {
            // The verdict joined the output, which the log shows as a block.
            EXPECT_EQ(*error->result(), (ExecuteResult{c.assessExit, c.assessErr, ""}));
            EXPECT_NE(text.find(assessCommand() + outputBlock(c.assessErr)), std::string::npos)
                << text;
        }
        EXPECT_EQ(text.find("Done"), std::string::npos);
    }
}

} // namespace
} // namespace cw
