// The notarization steps with our own xcrun, notarytool and stapler talking to the fake notary
// service on loopback: what the engine explains of each failure notarytool reports, and how it
// reads a verdict whose log the service has not made yet.
#include "app/build/build_error.h"
#include "app/build/notarization.h"
#include "fake_notary_tools.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/notary/tests/fake_notary_service.h"
#include "platform/pkg/xar_writer.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace cw {
namespace {

using namespace testing_support;
using cw::testing::FakeNotaryService;
using cw::testing::TestApiKey;

class NotarizationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"notarytool", "stapler"}) {
            fs::create_symlink(fs::path(CW_TOOLS_OUTPUT_DIR) / tool, tools.path() / tool);
        }
        pkg::XarWriter writer(product());
        writer.addFile("Distribution", "<installer-gui-script minSpecVersion=\"1\"/>");
        writer.addFile("App.pkg/Payload", std::string(5000, 'p'), {}, pkg::XarEncoding::none);
        (void)writer.finish();
        key.writePrivateKey(data / "AuthKey.p8");
        apiKey.apiKey =
            NotarizationParams::APIKey{key.keyId, (data / "AuthKey.p8").string(), key.issuerId};
        NotarizationLogWait wait;
        wait.retries = 3;
        wait.pause = std::chrono::milliseconds(20);
        setNotarizationLogWait(wait);
        pointAtService();
    }
    void TearDown() override { setNotarizationLogWait(NotarizationLogWait{}); }

    // Our tools, run by the steps, find the service through the environment.
    void pointAtService() {
        serviceEnvironment.clear();
        for (const auto& [name, value] : service.environment()) {
            serviceEnvironment.push_back(std::make_unique<ScopedEnvironment>(name, value));
        }
    }

    std::shared_ptr<BuildInstallerOperation> makeOperation() {
        log = quietLog();
        auto installer = installerWith({component("aaaaaaaaaa", "A")});
        installer->gatekeeperScheme = GatekeeperScheme::codeSignAndNotarize;
        return BuildInstallerOperation::make(log, installer, product(), {}, {}, BuildSteps{},
                                             temporary.path());
    }

    [[nodiscard]] fs::path product() const { return destination / "Demo.pkg"; }

    FakeNotaryTools tools;
    TempDir destination;
    TempDir temporary;
    TempDir data;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.path().string()};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", data.path().string()};
    TestApiKey key = TestApiKey::generate();
    FakeNotaryService service{key};
    std::vector<std::unique_ptr<ScopedEnvironment>> serviceEnvironment;
    std::shared_ptr<BuildLog> log = quietLog();
    NotarizationParams apiKey;
};

TEST_F(NotarizationServiceTest, EveryFailureTheEngineKnowsIsExplainedFromNotarytoolsOwnOutput) {
    const std::string notParsed = "The result could not be parsed.";
    NotarizationParams badTeam;
    badTeam.appSpecificPassword =
        NotarizationParams::AppSpecificPassword{"dev@example.com", "team-1", "abcd-efgh-ijkl-mnop"};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        NotarizationParams params;
        std::string firstLine;         // of notarytool's (or xcrun's) output
        std::string account;           // our own account that follows it, when there is one
        std::string uploadExplanation; // empty detail unless the output is shown as well
        bool uploadShowsOutput;
        std::string resultExplanation; // the result request has no time-out explanation
        bool resultShowsOutput;
    };
    const std::string xcrunExplanation =
        "xcrun was unable to use notarytool. Check that the correct version of Xcode is "
        "selected with:\n\t`sudo xcode-select --switch <path-to-Xcode>`";
    const std::string teamExplanation =
        "An invalid Team ID was provided. Ensure the Team ID is correct and that your Apple ID "
        "is a member of that team.";
    // In this order: the later arrangements leave the service or the tools unusable.
    const std::vector<Case> cases = {
        {"refused credentials", [&] { service.failEveryRequestWith(401); }, apiKey,
         "Error: HTTP status code: 401. Invalid credentials.",
         "The notary service did not accept the API key: ",
         "The Apple ID or password you entered is incorrect.", true,
         "The Apple ID or password you entered is incorrect.", true},
        {"any other refusal", [&] { service.failEveryRequestWith(403); }, apiKey,
         "Error: HTTP status code: 403. This request is forbidden for security reasons. The API "
         "key in use does not allow this request.",
         "", notParsed, true, notParsed, true},
        {"team ID", [] {}, badTeam,
         "Error: Invalid or inaccessible developer team ID for the provided Apple ID.",
         "'team-1' is not a team ID", teamExplanation, true, teamExplanation, true},
        {"service out of reach",
         [&] {
             service.makeUnreachable();
             pointAtService();
         },
         apiKey, "Error: HTTPClientError.connectTimeout",
         "The service could not be reached in time: ",
         "notarytool timed out when uploading. Make sure you are connected to the internet.", false,
         notParsed, true},
        {"no notarytool", [&] { fs::remove(tools.path() / "notarytool"); }, apiKey,
         "xcrun: error: unable to find utility \"notarytool\", not a developer tool or in PATH", "",
         xcrunExplanation, false, xcrunExplanation, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        for (bool upload : {true, false}) {
            SCOPED_TRACE(upload ? "upload" : "result");
            auto operation = makeOperation();
            operation->setNotarizationServicePackageUUID("2efe2717-52ef-43a5-96dc-000000000001");
            BuildError error = buildErrorOf([&] {
                if (upload) {
                    uploadForNotarization(*operation, c.params);
                } else {
                    checkNotarizationResult(*operation, c.params);
                }
            });
            EXPECT_EQ(error.kind(), BuildError::Kind::notarizationToolError);
            EXPECT_EQ(error.summary(), upload ? "Uploading for notarization failed."
                                              : "Checking notarization result failed.");
            EXPECT_EQ(error.explanation(), upload ? c.uploadExplanation : c.resultExplanation);
            const bool showsOutput = upload ? c.uploadShowsOutput : c.resultShowsOutput;
            if (showsOutput) {
                EXPECT_TRUE(error.detail().starts_with(c.firstLine)) << error.detail();
            } else {
                EXPECT_EQ(error.detail(), "");
            }
            // The line the engine knows comes first in the tool's output as the log shows it;
            // our own account follows on the next line.
            const std::string shown =
                ">\t " + c.firstLine + "\n" + (c.account.empty() ? "" : ">\t " + c.account);
            EXPECT_NE(log->output().find(shown), std::string::npos) << log->output();
            EXPECT_EQ(log->output().find("abcd-efgh"), std::string::npos);
        }
    }
    EXPECT_EQ(service.problems(), std::vector<std::string>{});
}

// Uploads the product, then reads the verdict.
void uploadAndCheck(BuildInstallerOperation& operation, const NotarizationParams& params) {
    uploadForNotarization(operation, params);
    checkNotarizationResult(operation, params);
}

TEST_F(NotarizationServiceTest, AnAcceptedRequestWhoseLogComesLateIsStapled) {
    // The log comes after two refusals: the step asks again and reads the log.
    service.withholdLogs(2);
    auto operation = makeOperation();
    uploadAndCheck(*operation, apiKey);
    std::string text = log->output();
    EXPECT_NE(text.find("The log of the request is not available yet; asking again.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Notarization succeeded.\nDone\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("notarytool info"), std::string::npos) << text;

    // The log never comes: the request's status is the verdict, and the build goes on to staple.
    service.withholdLogs(-1);
    operation = makeOperation();
    uploadAndCheck(*operation, apiKey);
    stapleNotarizationTicket(*operation);
    text = log->output();
    EXPECT_NE(text.find(" notarytool info --issuer " + key.issuerId), std::string::npos) << text;
    EXPECT_NE(text.find("The notary service has not made the log of the request available yet; "
                        "the request's status is Accepted.\nNotarization succeeded.\nDone\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("The notarization ticket has been stapled to the installer.\nDone\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(notary::checkStapledTicket(product()).state, notary::StapledTicketState::valid);
    EXPECT_EQ(service.problems(), std::vector<std::string>{});
}

TEST_F(NotarizationServiceTest, AnInvalidRequestWithoutALogIsStillAFailure) {
    service.setVerdict(FakeNotaryService::Verdict::invalid);
    service.withholdLogs(-1);
    auto operation = makeOperation();
    BuildError error = buildErrorOf([&] { uploadAndCheck(*operation, apiKey); });
    EXPECT_EQ(error.kind(), BuildError::Kind::notarizationToolError);
    EXPECT_EQ(error.summary(), "Notarization failed because the package is invalid.");
    EXPECT_EQ(error.explanation(), "The status of the request is Invalid, and the notary service "
                                   "has not made its log available yet.");
    const std::string text = log->output();
    EXPECT_NE(text.find(tildeRule()), std::string::npos) << text;
    EXPECT_NE(text.find("\"status\":\"Invalid\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Notarization succeeded."), std::string::npos) << text;
}

} // namespace
} // namespace cw
