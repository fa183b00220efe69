#include "app/build/build_error.h"
#include "app/build/build_process.h"
#include "app/build/notarization.h"
#include "app/build/package_verification.h"
#include "fake_notary_tools.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "testing/poll_until.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace cw {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// An operation on a product at a destination whose path holds a space, with keychain-profile
// credentials, and the fake tools it runs.
class NotarizationTest : public ::testing::Test {
protected:
    // The profile comes without a keychain path, so the expected commands carry --keychain-profile
    // ci-profile and no --keychain option.
    void SetUp() override {
        writeFile(product(), "signed product");
        params.keychain = NotarizationParams::Keychain{"ci-profile", std::nullopt};
    }

    // Takes the fixture's log and scheme as they are at the moment of the call, so a test that
    // replaces either must do so first. The steps are left empty because the tests call the step
    // functions themselves.
    std::shared_ptr<BuildInstallerOperation> makeOperation(CommandLineBuildParams cmdLine = {}) {
        auto installer = installerWith({component("aaaaaaaaaa", "A")});
        installer->gatekeeperScheme = scheme;
        return BuildInstallerOperation::make(log, installer, product(), std::move(cmdLine), {},
                                             BuildSteps{}, temporary.path());
    }

    // Because of the space, the log shows this path in double quotes, while the calls recorded by
    // the fake tools hold it without quotes. The expected texts below differ for that reason.
    [[nodiscard]] fs::path product() const { return destination / "My Demo.pkg"; }
    [[nodiscard]] std::string xcrun() const { return (tools.path() / "xcrun").string(); }

    FakeNotaryTools tools;
    TempDir destination;
    TempDir temporary;
    // Must stay above the two environment overrides: members are initialised in the order of their
    // declaration, and both overrides take this folder's path. They also end before the folder
    // does, since destruction runs the other way round.
    TempDir data;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.path().string()};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", data.path().string()};
    std::shared_ptr<BuildLog> log = quietLog();
    GatekeeperScheme scheme = GatekeeperScheme::codeSignAndNotarize;
    // Passed straight to the step functions under test. The tests of notarize() don't use it,
    // because that function chooses its credentials from the operation.
    NotarizationParams params;
};

TEST_F(NotarizationTest, FindsNotarytoolThroughXcrunOrExplainsItsAbsence) {
    // Both halves of the test share one log, so the check that "Done" is absent has to come before
    // the second half, which writes it.
    auto missing = makeOperation();
    // Only xcrun in the tools folder: it cannot find notarytool.
    BuildError error = buildErrorOf([&] { checkNotaryTool(*missing); });
    EXPECT_EQ(error.kind(), BuildError::Kind::notaryToolUnavailable);
    EXPECT_NE(log->output().find("###\n### notarytool is unavailable.\n"
                                 "### Update to a newer Xcode version to use notarytool.\n"
                                 "### notarytool is required to notarize installers.\n###\n"),
              std::string::npos)
        << log->output();
    // A step that throws must not write the closing "Done" line, or the log would show it as
    // completed.
    EXPECT_EQ(log->output().find("Done"), std::string::npos);

    // From here on the fake xcrun finds the tool, so the same check passes with nothing else
    // changed.
    tools.install("notarytool");
    auto present = makeOperation();
    checkNotaryTool(*present);
    const std::string path = (tools.path() / "notarytool").string();
    // The step title is underlined with 55 dashes, and an empty line parts the command from its
    // output. The path that xcrun printed appears in the log ahead of the step's own verdict.
    EXPECT_NE(log->output().find("- Checking for notarytool...\n" + std::string(55, '-') + "\n" +
                                 xcrun() + " -f notarytool\n\n" + path +
                                 "\nnotarytool is available.\nDone\n"),
              std::string::npos)
        << log->output();
    // The check alone is worth one unit of the five that the complete notarization adds.
    EXPECT_EQ(settledProgress(*present), 1);
}

TEST_F(NotarizationTest, UploadKeepsTheRequestIdAndIgnoresTheMessage) {
    // The status and message are there to show that they don't matter: a submission with an id
    // counts as uploaded, and the verdict is left to the later result request.
    tools.answer("notarytool", "submit",
                 R"({"id": "2efe2717-52ef-43a5-96dc-0797e4ca1041", "status": "Accepted", )"
                 R"("message": "Processing complete"})");
    auto operation = makeOperation();
    // Uses its own credentials instead of the fixture's, which makes the command take the
    // --apple-id, --password and --team-id form.
    NotarizationParams password;
    password.appSpecificPassword = NotarizationParams::AppSpecificPassword{
        "dev@example.com", "TEAM123456", "abcd-efgh-ijkl-mnop"};
    uploadForNotarization(*operation, password);

    // The result check later asks for the log of this id, so losing it here would leave that step
    // with nothing to ask for.
    EXPECT_EQ(operation->notarizationServicePackageUUID(), "2efe2717-52ef-43a5-96dc-0797e4ca1041");
    // The tool itself must receive the real password. Masking applies to the logged command alone,
    // which the next check compares.
    EXPECT_EQ(tools.calls(), "notarytool submit --apple-id dev@example.com --password "
                             "abcd-efgh-ijkl-mnop --team-id TEAM123456 --output-format json "
                             "--wait --no-progress " +
                                 product().string() + "\n");
    const std::string text = log->output();
    EXPECT_NE(text.find(xcrun() +
                        " notarytool submit --apple-id dev@example.com --password XXXXXXXX "
                        "--team-id TEAM123456 --output-format json --wait --no-progress \"" +
                        product().string() + "\"\n\n"),
              std::string::npos)
        << text;
    // Looks for a part of the password instead of the whole, so that a partly masked one would be
    // caught too.
    EXPECT_EQ(text.find("abcd-efgh"), std::string::npos);
    // The output streams into the log; the request line and "Done" follow it.
    EXPECT_NE(text.find("\"Processing complete\"}Upload finished. Notarization request id: "
                        "2efe2717-52ef-43a5-96dc-0797e4ca1041\nDone\n"),
              std::string::npos)
        << text;
}

TEST_F(NotarizationTest, UploadFailuresShowTheToolsOutputAndExplainIt) {
    // The fake prints these messages on standard output, and that is where the step looks for the
    // phrases it recognises.
    const std::string unauthorized =
        "Error: HTTP status code: 401. Invalid credentials. Username or password is incorrect.";
    const std::string badTeam =
        "Error: Invalid or inaccessible developer team ID for the provided Apple ID.";
    const std::string noUtility = "xcrun: error: unable to find utility \"notarytool\", not a "
                                  "developer tool or in PATH";
    const std::string timeout = "Error: HTTPClientError.connectTimeout";
    const std::string notParsed = "The result could not be parsed.";
    // The fields out, err and status script the fake tool. The others are what the log and the
    // thrown error must then hold.
    struct Case {
        const char* name;
        std::string out;
        std::string err;
        int status;
        std::string report; // between the two rules of "~"
        std::string detail;
        std::string explanation;
    };
    // A JSON object without a usable id is reported by its output block alone, and its message, if
    // it has one, becomes the detail. An id must be text, so 7 does not count. All other output is
    // preceded by the command status, even when that is 0, as for ["a"]. The output also becomes
    // the detail, except for the missing tool and the time-out, where the explanation stands
    // alone. With no output at all, the error text goes into the report but not into the detail.
    const std::vector<Case> cases = {
        {"object without an id", R"({"message": "Unable to upload"})", "", 0,
         outputBlock(R"({"message": "Unable to upload"})"), "Unable to upload", notParsed},
        {"object without id or message", R"({"id": 7})", "", 0, outputBlock(R"({"id": 7})"), "",
         notParsed},
        {"wrong credentials", unauthorized, "", 69,
         "`notarytool` command status: 69\n" + outputBlock(unauthorized), unauthorized,
         "The Apple ID or password you entered is incorrect."},
        {"wrong team", badTeam, "", 69, "`notarytool` command status: 69\n" + outputBlock(badTeam),
         badTeam,
         "An invalid Team ID was provided. Ensure the Team ID is correct and that your Apple ID "
         "is a member of that team."},
        {"no notarytool", noUtility, "", 72,
         "`notarytool` command status: 72\n" + outputBlock(noUtility), "",
         "xcrun was unable to use notarytool. Check that the correct version of Xcode is "
         "selected with:\n\t`sudo xcode-select --switch <path-to-Xcode>`"},
        {"time-out", timeout, "", 1, "`notarytool` command status: 1\n" + outputBlock(timeout), "",
         "notarytool timed out when uploading. Make sure you are connected to the internet."},
        {"unknown text", "Something went wrong", "", 1,
         "`notarytool` command status: 1\n" + outputBlock("Something went wrong"),
         "Something went wrong", notParsed},
        {"JSON that is no object", R"(["a"])", "", 0,
         "`notarytool` command status: 0\n" + outputBlock(R"(["a"])"), R"(["a"])", notParsed},
        {"no output, an error text", "", "Error: the network went away", 1,
         "`notarytool` command status: 1\nnotarytool returned no output at all.\nError output:\n" +
             outputBlock("Error: the network went away"),
         "", notParsed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, set before makeOperation picks it up. Otherwise a report left
        // by an earlier case could satisfy the search for this one.
        log = quietLog();
        tools.answer("notarytool", "submit", c.out, c.err, c.status);
        auto operation = makeOperation();
        BuildError error = buildErrorOf([&] { uploadForNotarization(*operation, params); });
        EXPECT_EQ(error.kind(), BuildError::Kind::notarizationToolError);
        EXPECT_EQ(error.summary(), "Uploading for notarization failed.");
        EXPECT_EQ(error.detail(), c.detail);
        EXPECT_EQ(error.explanation(), c.explanation);
        const std::string text = log->output();
        // The rules on both sides are part of the search, so text added before or after the
        // expected report makes the case fail.
        EXPECT_NE(text.find(tildeRule() + c.report + tildeRule()), std::string::npos) << text;
        EXPECT_EQ(text.find("Done"), std::string::npos);
        // A failed upload must leave no id behind that a later result check could ask about.
        EXPECT_FALSE(operation->notarizationServicePackageUUID());
    }
}

// Covers both ways a result request can fail: a verdict other than Accepted, and a command whose
// output gives no verdict. The summary tells the two apart.
TEST_F(NotarizationTest, ResultRequestReadsTheVerdict) {
    // The two answers differ in the form of their issues. Plain texts lead to the "Package Issues"
    // box, while objects lead to the raw output between two rules and a pointer to the log.
    const std::string invalidWithTexts =
        R"({"status": "Invalid", "statusSummary": "Archive contains critical validation errors",)"
        R"( "issues": ["The binary is not signed.", "The signature is invalid."]})";
    const std::string invalidWithObjects =
        R"({"status": "Invalid", "statusSummary": "Archive contains critical validation errors",)"
        R"( "issues": [{"severity": "error", "message": "The binary is not signed."}]})";
    const std::string unauthorized = "Error: HTTP status code: 401. Invalid credentials.";
    const std::string timeout = "Error: HTTPClientError.connectTimeout";
    const std::string invalid = "Notarization failed because the package is invalid.";
    const std::string failed = "Checking notarization result failed.";
    struct Case {
        const char* name;
        std::string out;
        int status;
        std::optional<std::string> loggedAfterCommand; // exactly what follows the command line
        std::string summary;                           // empty: accepted
        std::string detail;
        std::string explanation;
    };
    // The verdict comes from the status field of the answer: Accepted passes, even with null
    // issues, and Invalid or Rejected fails. An empty issue list is treated like texts, and
    // without a statusSummary its line is left out and the explanation is empty. The time-out text
    // that the upload explains gets the general explanation here and becomes the detail. Empty
    // output is reported as an empty block, not with the sentence that the upload uses.
    const std::vector<Case> cases = {
        {"accepted, issues null",
         R"({"status": "Accepted", "statusSummary": "Ready for distribution", "issues": null})", 0,
         "Notarization succeeded.\nDone\n", "", "", ""},
        {"issues as texts", invalidWithTexts, 0,
         "\n###\n### Package Issues\n###\nStatus: Invalid\nArchive contains critical "
         "validation errors\n\nNotarization Request: req-1\n",
         invalid, "", "Archive contains critical validation errors"},
        {"issues as texts, no summary", R"({"status": "Rejected", "issues": []})", 0,
         "\n###\n### Package Issues\n###\nStatus: Rejected\n\nNotarization Request: req-1\n",
         invalid, "", ""},
        {"issues as objects", invalidWithObjects, 0,
         tildeRule() + outputBlock(invalidWithObjects) + tildeRule(), invalid, "",
         "See the log for more details."},
        {"wrong credentials", unauthorized, 69,
         tildeRule() + "`notarytool` command status: 69\n" + outputBlock(unauthorized) +
             tildeRule(),
         failed, unauthorized, "The Apple ID or password you entered is incorrect."},
        {"time-out is not recognised here", timeout, 1,
         tildeRule() + "`notarytool` command status: 1\n" + outputBlock(timeout) + tildeRule(),
         failed, timeout, "The result could not be parsed."},
        {"no output", "", 1,
         tildeRule() + "`notarytool` command status: 1\n" + outputBlock("") + tildeRule(), failed,
         "", "The result could not be parsed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = quietLog();
        tools.answer("notarytool", "log", c.out, "", c.status);
        auto operation = makeOperation();
        // Does what the upload would have done, since the command ends with this id.
        operation->setNotarizationServicePackageUUID("req-1");
        const std::string command = xcrun() +
                                    " notarytool log --keychain-profile ci-profile --no-progress "
                                    "--output-format json req-1\n\n";
        // An accepted case calls the step directly, so an unexpected error escapes and fails the
        // test.
        if (c.summary.empty()) {
            checkNotarizationResult(*operation, params);
        } else {
            BuildError error = buildErrorOf([&] { checkNotarizationResult(*operation, params); });
            EXPECT_EQ(error.kind(), BuildError::Kind::notarizationToolError);
            EXPECT_EQ(error.summary(), c.summary);
            EXPECT_EQ(error.detail(), c.detail);
            EXPECT_EQ(error.explanation(), c.explanation);
        }
        // Nothing of the tool's output reaches the log except in a failure report.
        const std::string text = log->output();
        // Must be an ASSERT: if the command were missing, npos plus its length would wrap round to
        // a small number, and the next line would compare an unrelated part of the log.
        ASSERT_NE(text.find(command), std::string::npos) << text;
        // Compares everything up to the end of the log, so any extra line fails the case.
        EXPECT_EQ(text.substr(text.find(command) + command.size()), *c.loggedAfterCommand);
    }
}

TEST_F(NotarizationTest, ALogThatIsNotThereYetIsAskedForAgainUntilTheBuildIsCancelled) {
    // An answer with this message and status 1 means "not yet" and leads to another request after
    // a pause, where other failing answers end the step.
    tools.answer("notarytool", "log",
                 R"({"id": "req-1", "message": "Submission log is not yet available or )"
                 R"(submissionId does not exist"})",
                 "", 1);
    // With 20 retries of 30 seconds the full wait would last 600 seconds, and a single pause is
    // already longer than the 10 seconds allowed below. Finishing in time therefore shows that the
    // cancel cut a pause short.
    NotarizationLogWait wait;
    wait.retries = 20;
    wait.pause = std::chrono::seconds(30);
    // The setting takes no operation, so it reaches beyond this one. It is put back to its default
    // below, so that later tests don't inherit the long pauses.
    setNotarizationLogWait(wait);
    auto operation = makeOperation();
    operation->setNotarizationServicePackageUUID("req-1");
    // Cancelled once the build has been told the log is not there yet, so the cancel comes while
    // the build waits to ask again.
    std::thread canceller([&] {
        (void)cw::testing::pollUntil(
            [&] { return log->output().find("asking again") != std::string::npos; });
        operation->cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    BuildError error = buildErrorOf([&] { checkNotarizationResult(*operation, params); });
    // The lambda refers to the operation and the log, so the thread has to end before they go.
    // Destroying a std::thread that was not joined would also terminate the program.
    canceller.join();
    setNotarizationLogWait(NotarizationLogWait{});
    // The cancel has to surface as its own kind, not as a failed result check, although the last
    // answer of the tool was an error.
    EXPECT_EQ(error.kind(), BuildError::Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_NE(log->output().find("The log of the request is not available yet; asking again.\n"),
              std::string::npos)
        << log->output();
    // Waiting means asking for the log again; the step does not turn to notarytool info.
    EXPECT_EQ(tools.calls().find("notarytool info"), std::string::npos);
}

TEST_F(NotarizationTest, StaplingNeedsStatusZeroAndTheSuccessSentence) {
    // The sentence follows a line of other output, so the step has to find it within the text
    // instead of comparing the whole.
    const std::string worked =
        "Processing: " + product().string() + "\nThe staple and validate action worked!";
    struct Case {
        const char* name;
        std::string out;
        int status;
        bool stapled;
    };
    // Neither sign is enough alone: status 0 without the sentence fails, and so does the sentence
    // with status 65.
    const std::vector<Case> cases = {
        {"stapled", worked, 0, true},
        {"status 0 without the sentence", "CloudKit query failed.", 0, false},
        {"the sentence with a failure status", worked, 65, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = quietLog();
        tools.answer("stapler", "staple", c.out, "", c.status);
        auto operation = makeOperation();
        const std::string command = xcrun() + " stapler staple \"" + product().string() + "\"\n\n";
        if (c.stapled) {
            // On success the step's own sentence comes directly after the command, which shows
            // that the output of stapler stays out of the log.
            stapleNotarizationTicket(*operation);
            EXPECT_NE(log->output().find(command +
                                         "The notarization ticket has been stapled to the "
                                         "installer.\nDone\n"),
                      std::string::npos)
                << log->output();
        } else {
            BuildError error = buildErrorOf([&] { stapleNotarizationTicket(*operation); });
            // This is another kind than the notarizationToolError of the upload and the result
            // check, and the message has no details from the tool. Those appear in the log report,
            // which gives the status even when it is 0.
            EXPECT_EQ(error.kind(), BuildError::Kind::notarizationError);
            EXPECT_EQ(error.message(),
                      "Stapling the notarization ticket failed. An unknown error occurred.");
            EXPECT_NE(log->output().find(command + tildeRule() +
                                         "`stapler` command status: " + std::to_string(c.status) +
                                         "\n" + outputBlock(c.out) + tildeRule()),
                      std::string::npos)
                << log->output();
        }
    }
}

TEST_F(NotarizationTest, WithoutCredentialsNoToolRunsAndTheProgressStillAdvancesByFive) {
    // Has to be set before makeOperation, which copies the scheme into the installer.
    scheme = GatekeeperScheme::codeSignOnly;
    // The tool is present, so the empty list of calls below shows that it was left alone, not that
    // it could not be found.
    tools.install("notarytool");
    auto operation = makeOperation();
    notarize(*operation);
    // The verification step goes by these params too: without them it has nothing to verify.
    EXPECT_FALSE(operation->notarizationParams());
    EXPECT_EQ(tools.calls(), "");
    EXPECT_EQ(log->output().find("Checking for notarytool"), std::string::npos);
    EXPECT_NE(log->output().find("Notarizing not enabled.\nDone\n"), std::string::npos)
        << log->output();
    // The same total as after a notarization that ran all its sub-steps, so the progress of a
    // build comes out equal either way.
    EXPECT_EQ(settledProgress(*operation), 5);
}

TEST_F(NotarizationTest, AcceptedNotarizationRunsEverySubStepWithTheChosenCredentials) {
    // Scripting an answer also makes the tool available, so the availability check passes without
    // a separate install.
    tools.answer("notarytool", "submit", R"({"id": "req-9", "message": "Processing complete"})");
    tools.answer("notarytool", "log", R"({"status": "Accepted", "issues": null})");
    tools.answer("stapler", "staple", "The staple and validate action worked!");
    // The credentials come from the command line here. They carry a keychain path as well, which
    // adds the --keychain option to the submit and log commands but not to stapler.
    CommandLineBuildParams cmdLine;
    cmdLine.notarizationKeychainProfileName = "ci-profile";
    cmdLine.notarizationKeychainPath = "/keychains/ci.keychain";
    auto operation = makeOperation(cmdLine);
    notarize(*operation);

    NotarizationParams chosen;
    chosen.keychain = NotarizationParams::Keychain{"ci-profile", "/keychains/ci.keychain"};
    EXPECT_EQ(operation->notarizationParams(), chosen);
    const std::string credentials =
        "--keychain-profile ci-profile --keychain /keychains/ci.keychain";
    // An exact comparison: it fixes the order of submit, log and staple, and shows that req-9 from
    // the first answer reached the second command. The xcrun lookup is not among the recorded
    // calls.
    EXPECT_EQ(tools.calls(), "notarytool submit " + credentials +
                                 " --output-format json --wait --no-progress " +
                                 product().string() + "\nnotarytool log " + credentials +
                                 " --no-progress --output-format json req-9\nstapler staple " +
                                 product().string() + "\n");
    const std::string text = log->output();
    // Each search starts where the previous text was found, so the texts must appear in this
    // order. A miss stops the test at once, because npos is no starting point for the next search.
    std::size_t at = 0;
    for (const char* expected :
         {"- Getting credentials for notarization\u2026\n", "- Checking for notarytool...\n",
          "notarytool is available.\nDone\n", "- Uploading the installer for notarization...\n",
          "Upload finished. Notarization request id: req-9\nDone\n",
          "- Checking notarization result...\n", "Notarization succeeded.\nDone\n",
          "- Stapling the notarization ticket to the installer...\n",
          "The notarization ticket has been stapled to the installer.\nDone\n"}) {
        at = text.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected << "\n" << text;
    }
    EXPECT_EQ(settledProgress(*operation), 5);
}

// Whole builds whose product, put at the destination by a stand-in signing step, is notarized,
// stapled and verified by the fake tools.
class NotarizedBuildTest : public NotarizationTest {
protected:
    // The base class writes a product, which is removed again so that the file found at the end
    // can only come from the signing step. The answer of stapler is left to each test, since that
    // is where they differ.
    void SetUp() override {
        NotarizationTest::SetUp();
        fs::remove(product());
        tools.answer("notarytool", "submit",
                     R"({"id": "req-9", "message": "Processing complete"})");
        tools.answer("notarytool", "log", R"({"status": "Accepted", "issues": null})");
        // Both lines are needed, as the verification warns if either of them says otherwise.
        tools.answer("spctl", "--status", "assessments enabled\ndeveloper id enabled\n");
        // The verdict goes into the argument for standard error, which is where spctl gives it.
        tools.answer("spctl", "--assess", "", product().string() + ": accepted\n");
    }

    // Runs a build to its end and returns the statuses it went through.
    std::vector<BuildProcessStatus> build() {
        auto installer = installerWith({component("aaaaaaaaaa", "A")});
        installer->gatekeeperScheme = GatekeeperScheme::codeSignAndNotarize;
        // Kept in a member so that the tests can still read the log and the operation after the
        // build has ended.
        process = BuildProcess::make(*installer, product());
        process->buildLog().setOutputToConsole(false);
        process->cmdLineParams().notarizationKeychainProfileName = "ci-profile";
        BuildSteps steps;
        // Signing is replaced by writing a file. It must still log its title and finish the step,
        // because the progress of the build is compared with the expected total at the end.
        steps.codeSignPackage = [](BuildInstallerOperation& op) {
            op.logStep("Code Signing Package");
            writeFile(op.installerDestinationURL(), "signed product");
            op.finishStep();
        };
        steps.notarize = notarize;
        steps.verifyPackage = verifyPackage;
        process->setSteps(std::move(steps));

        std::vector<BuildProcessStatus> statuses;
        // Registered before start(), so that the first change to building is caught. The result
        // has to stay in a variable for as long as statuses are to be collected.
        auto observation = ov::NotificationCenter::defaultCenter().addObserver(
            BuildProcess::BuildProcessStatusDidChange, process.get(), std::nullopt,
            [&](const ov::Notification&) { statuses.push_back(process->status()); });
        process->start();
        // Status changes arrive through the main queue, so the test runs that queue instead of
        // sleeping. 3000 rounds of 20 ms give the build about 60 seconds before the loop gives up.
        for (int i = 0; i < 3000 && !isFinal(process->status()); ++i) {
            ov::MainQueue::runFor(20ms);
        }
        process->waitUntilFinished();
        // Runs the queue once more for changes that were posted just before the build finished.
        ov::MainQueue::runFor(50ms);
        return statuses;
    }

    // The process is given no folder for its temporary files, unlike the operations above, so
    // TMPDIR points here. The folder has to be declared before the override that takes its path.
    TempDir temporaryFolder;
    ScopedEnvironment tmpdir{"TMPDIR", temporaryFolder.path().string()};
    std::shared_ptr<BuildProcess> process;
};

TEST_F(NotarizedBuildTest, AnAcceptedNotarizationEndsDone) {
    tools.answer("stapler", "staple", "The staple and validate action worked!\n");
    auto statuses = build();
    // The whole list is compared, so a repeated status or a return to building after the wait
    // would fail the test.
    EXPECT_EQ(statuses,
              (std::vector<BuildProcessStatus>{BuildProcessStatus::building,
                                               BuildProcessStatus::waitingForAppleToNotarize,
                                               BuildProcessStatus::done}))
        << process->buildLog().output();
    EXPECT_EQ(process->buildOperation()->progress(), process->buildOperation()->expectedProgress());
    EXPECT_NE(process->buildLog().output().find(
                  "The notarization ticket has been stapled to the installer.\nDone\n"),
              std::string::npos);
    EXPECT_NE(process->buildLog().output().find("- Verifying code signature...\n"),
              std::string::npos);
    EXPECT_EQ(readFile(product()), "signed product");
}

TEST_F(NotarizedBuildTest, AFailedStaplingEndsFailedWithTheProductLeftAtItsDestination) {
    tools.answer("stapler", "staple", "CloudKit query for My Demo.pkg failed.\n", "", 65);
    auto statuses = build();
    EXPECT_EQ(statuses.back(), BuildProcessStatus::failed) << process->buildLog().output();
    const std::string text = process->buildLog().output();
    // The box joins two texts: which part of the build failed, and below it the message of the
    // error that the stapling step threw.
    EXPECT_NE(text.find("###\n### Notarizing the installer failed.\n### Stapling the "
                        "notarization ticket failed. An unknown error occurred.\n###\n"),
              std::string::npos)
        << text;
    // The build stops at the failed step, so the verification that would come next neither writes
    // its title nor runs spctl.
    EXPECT_EQ(text.find("Verifying code signature"), std::string::npos);
    EXPECT_EQ(tools.calls().find("spctl"), std::string::npos);
    // The failure does not remove or change the product that the signing step had put there.
    EXPECT_EQ(readFile(product()), "signed product");
}

TEST_F(NotarizedBuildTest, WithoutNotarytoolTheBuildFailsBeforeUploading) {
    // SetUp scripted answers for the tool, which put it into the folder; removing the file leaves
    // xcrun with nothing to find.
    fs::remove(tools.path() / "notarytool");
    auto statuses = build();
    EXPECT_EQ(statuses.back(), BuildProcessStatus::failed) << process->buildLog().output();
    // The whole build words this failure as one that kept notarization from starting, unlike the
    // text of the availability check when it is called alone.
    EXPECT_NE(process->buildLog().output().find(
                  "###\n### Notarizing the installer could not start.\n### The `notarytool` "
                  "command line tool is not available. Install Xcode before building.\n###\n"),
              std::string::npos)
        << process->buildLog().output();
    EXPECT_EQ(process->buildLog().output().find("Uploading"), std::string::npos);
    // The lookup through xcrun is not recorded, so an empty list means that no tool was asked to
    // upload, staple or assess.
    EXPECT_EQ(tools.calls(), "");
}

} // namespace
} // namespace cw
