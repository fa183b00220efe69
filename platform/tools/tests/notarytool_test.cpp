/*
 * Runs the built notarytool as a separate process against a fake notary service and checks its
 * exit status, its output and the requests that reached the service. A test sets the service's
 * behaviour first, by a verdict or a forced failure, then runs the tool and parses what it printed
 * as one JSON object. The service lives as long as its test, so submissions and requests add up
 * from one run to the next, and several checks depend on that. The last test keeps credentials in
 * the secret store instead of passing them as options.
 */
#include "platform/keychain/tests/private_secret_service.h"
#include "platform/tools/tests/notary_tool_test_support.h"

#include <chrono>

namespace {

using cw::testing::FakeNotaryService;
using cw::testing::NotaryToolTest;
using Verdict = FakeNotaryService::Verdict;

using Notarytool = NotaryToolTest;

// Takes the first list by value, so braced lists can be passed and calls can be nested. The order
// is kept, which lets a test put the package before or after the credentials.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The exit status tells whether the tool got a verdict, not which one: a rejected package still
// exits 0, and a caller has to read the status field.
TEST_F(Notarytool, SubmitWithWaitReportsTheVerdictAndExitsZeroWhateverItIs) {
    const auto package = makePackage("Product.pkg");
    const std::vector<std::pair<Verdict, std::string>> cases = {{Verdict::accepted, "Accepted"},
                                                                {Verdict::invalid, "Invalid"},
                                                                {Verdict::rejected, "Rejected"}};
    // The same package is submitted three times; setting the verdict before each run decides how
    // that submission ends.
    for (const auto& [verdict, status] : cases) {
        m_service.setVerdict(verdict, 2);
        const auto waited = runTool("notarytool", joined(joined({"submit"}, keyArguments()),
                                                         {"--output-format", "json", "--wait",
                                                          "--no-progress", package.string()}));
        EXPECT_EQ(waited.status, 0) << "case " << status << ": " << waited.outputText;
        const auto json = jsonOf(waited);
        EXPECT_EQ(json.value("status", ""), status);
        EXPECT_EQ(json.value("message", ""), "Processing complete");
        // Exactly id, message and status: an added field would fail here even if the three values
        // were right.
        EXPECT_EQ(json.size(), 3u);
        // The id must be one the service gave out for an upload, so an invented or empty id fails.
        EXPECT_TRUE(m_service.uploads().contains(json.value("id", "")));
        expectNoSecretsIn(waited);
    }
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});
}

TEST_F(Notarytool, SubmitWithoutWaitingAndInPlainText) {
    const auto package = makePackage("My Product.pkg");
    // Without --wait the tool stops after the upload, so the JSON carries the path and an upload
    // message in place of a verdict.
    const auto uploaded =
        runTool("notarytool", joined(joined({"submit", package.string()}, keyArguments()),
                                     {"--output-format", "json"}));
    EXPECT_EQ(uploaded.status, 0) << uploaded.outputText;
    const auto json = jsonOf(uploaded);
    EXPECT_EQ(json.value("message", ""), "Successfully uploaded file");
    EXPECT_EQ(json.value("path", ""), package.string());
    const std::string id = json.value("id", "");

    // The package comes before the credentials here and after them in other tests; both positions
    // must be accepted.
    const auto plain =
        runTool("notarytool", joined(joined({"submit", package.string(), "--wait"}, keyArguments()),
                                     {"--no-progress"}));
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.outputText.find("Successfully uploaded file\n"), std::string::npos);
    // The plain text has a fixed layout, with the fields on indented lines below the message.
    // Matching the line breaks and the two spaces pins that layout as well as the words.
    EXPECT_NE(plain.outputText.find("Processing complete\n  id: "), std::string::npos);
    EXPECT_NE(plain.outputText.find("\n  status: Accepted\n"), std::string::npos)
        << plain.outputText;
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});

    // A file name that is not valid UTF-8 still gives one JSON object.
    const auto latin1 = makePackage("Caf\xe9.pkg");
    // The byte e9 would open a three-byte UTF-8 sequence, but a dot follows it. Copied raw into
    // the output it would make the JSON invalid and jsonOf would fail, so the tool has to replace
    // or escape it.
    const auto odd =
        runTool("notarytool", joined(joined({"submit", latin1.string()}, keyArguments()),
                                     {"-f", "json", "--wait"}));
    EXPECT_EQ(odd.status, 0) << odd.outputText;
    EXPECT_EQ(jsonOf(odd).value("status", ""), "Accepted");
}

// The texts are compared whole, including the final line break. They are plain text although JSON
// was asked for, so a caller cannot count on parsing the output of a refused request.
TEST_F(Notarytool, ServiceRefusalsPrintTheHttpStatusLineAndExitNonZero) {
    const auto package = makePackage("Product.pkg");
    const std::vector<std::pair<int, std::string>> cases = {
        {401, "Error: HTTP status code: 401. Invalid credentials.\nThe notary service did not "
              "accept the API key: Unable to authenticate. Unauthenticated Request ID: "
              "4HYKJRCDW3WPQYLO5ZVMYVXDEA.0.0.\n"},
        {403, "Error: HTTP status code: 403. This request is forbidden for security reasons. The "
              "API key in use does not allow this request.\n"},
        {404, "Error: HTTP status code: 404. The specified resource does not exist. There is no "
              "resource of type 'submissions' with that id.\n"},
    };
    for (const auto& [status, text] : cases) {
        m_service.failEveryRequestWith(status);
        const auto result = runTool("notarytool", joined(joined({"submit"}, keyArguments()),
                                                         {"--output-format", "json", "--wait",
                                                          "--no-progress", package.string()}));
        EXPECT_NE(result.status, 0) << "case " << status;
        EXPECT_EQ(result.outputText, text) << "case " << status;
    }
}

// A timeout differs from a bad verdict: the exit status is not zero, yet the output is still a
// JSON object with the last known status.
TEST_F(Notarytool, AWaitThatOutlastsTheTimeoutEndsWithTheSubmissionStillInProgress) {
    const auto package = makePackage("Product.pkg");
    // Keeps the submission from finishing, so the timeout is what ends the wait.
    m_service.setVerdict(Verdict::inProgress);
    const auto start = std::chrono::steady_clock::now();
    const auto result =
        runTool("notarytool",
                joined(joined({"submit"}, keyArguments()),
                       {"--output-format", "json", "--wait", "--timeout", "1s", package.string()}));
    // The bound is far above the one-second timeout to allow for slow machines, but it still
    // catches a wait that ignores the option.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(result.status, 0);
    const auto json = jsonOf(result);
    EXPECT_EQ(json.value("status", ""), "In Progress");
    // The message repeats the duration as it was typed, '1s', not a converted number.
    EXPECT_EQ(json.value("message", ""), "Timeout of '1s' reached before processing completed.");
    // More than four requests show that the status was asked for repeatedly and not just once
    // after the upload.
    EXPECT_GT(m_service.requests().size(), 4u) << "it polled";
}

// The refusal must come before any network traffic and must not echo the password, since the
// output may end up in a build log.
TEST_F(Notarytool, AppleIdCredentialsAreRefusedInOneLineWithoutContactingTheService) {
    const auto package = makePackage("Product.pkg");
    const auto result =
        runTool("notarytool", {"submit", "--apple-id", "dev@example.com", "--password",
                               "abcd-efgh-ijkl-mnop", "--team-id", "TEAM123456", "--output-format",
                               "json", "--wait", "--no-progress", package.string()});
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(result.outputText.starts_with("Error: Apple ID and app-specific password"));
    // One line break means the refusal is a single line, with no usage text after it.
    EXPECT_EQ(std::count(result.outputText.begin(), result.outputText.end(), '\n'), 1);
    EXPECT_EQ(result.outputText.find("abcd-efgh"), std::string::npos);
    EXPECT_TRUE(m_service.requests().empty());
}

// The steps share one accepted submission: its id is read once and then has to be found again
// through info, log and history.
TEST_F(Notarytool, InfoLogAndHistoryDescribeASubmission) {
    const auto package = makePackage("Product.pkg");
    const auto submitted =
        runTool("notarytool",
                joined(joined({"submit"}, keyArguments()),
                       {"--output-format", "json", "--wait", "--no-progress", package.string()}));
    const std::string id = jsonOf(submitted).value("id", "");
    ASSERT_FALSE(id.empty());

    const auto info =
        jsonOf(runTool("notarytool", joined({"info", id, "-f", "json"}, keyArguments())));
    // Compares the whole object, so a missing, additional or differently spelled field fails. The
    // name is the file name without its folder.
    EXPECT_EQ(info, (nlohmann::json{{"createdDate", "2026-12-17T04:10:00.000Z"},
                                    {"id", id},
                                    {"message", "Successfully received submission info"},
                                    {"name", "Product.pkg"},
                                    {"status", "Accepted"}}));

    const auto log =
        runTool("notarytool", joined({"log", id, "--output-format", "json"}, keyArguments()));
    EXPECT_EQ(log.status, 0);
    const auto logJson = jsonOf(log);
    EXPECT_EQ(logJson.value("status", ""), "Accepted");
    EXPECT_EQ(logJson["ticketContents"][0].value("digestAlgorithm", ""), "SHA-1");

    const auto logFile = m_folder / "log.json";
    // A path after the id sends the log to that file. Comparing parsed values leaves spacing and
    // key order free to differ from the printed log.
    const auto saved = runTool("notarytool", joined({"log", id, logFile.string()}, keyArguments()));
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(nlohmann::json::parse(cw::testing::readFile(logFile)), logJson);

    const auto history = jsonOf(
        runTool("notarytool", joined({"history", "--output-format", "json"}, keyArguments())));
    // This must run before the second submission below, which would make the history two entries
    // long.
    ASSERT_EQ(history["history"].size(), 1u);
    EXPECT_EQ(history["history"][0].value("id", ""), id);

    // A submission still being processed has no log yet.
    m_service.setVerdict(Verdict::inProgress);
    // Submitted without --wait, as this submission does not finish and waiting for it would not
    // end by itself.
    const auto second = jsonOf(runTool("notarytool", joined(joined({"submit"}, keyArguments()),
                                                            {"-f", "json", package.string()})));
    const auto notYet = runTool(
        "notarytool", joined({"log", second.value("id", ""), "-f", "json"}, keyArguments()));
    EXPECT_NE(notYet.status, 0);
    // The failure is still a JSON object, so a script that asked for JSON can read the reason from
    // the message field.
    EXPECT_EQ(jsonOf(notYet).value("message", ""),
              "Submission log is not yet available or submissionId does not exist");
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});
}

// The cases cover a missing package, an unknown subcommand, bad option values, an id that is
// really a path, and credentials that are incomplete or absent. The id matters because one
// containing "../" could change the address of a request built from it.
TEST_F(Notarytool, UsageMistakesAreRefusedBeforeAnythingIsSent) {
    const auto package = makePackage("Product.pkg");
    const std::vector<std::vector<std::string>> cases = {
        {"submit"},
        {"frobnicate"},
        joined({"submit", package.string(), "--timeout", "soon"}, keyArguments()),
        joined({"submit", package.string(), "--output-format", "xml"}, keyArguments()),
        joined({"info", "../../etc"}, keyArguments()),
        {"submit", package.string(), "--key", m_keyFile.string()},
        {"submit", package.string()},
    };
    for (const auto& arguments : cases) {
        const auto result = runTool("notarytool", arguments);
        // The failure text gives the first argument and the number of arguments, which is enough
        // to tell the cases apart: the submit cases have lengths 1, 10, 10, 4 and 2, and the two
        // of length 10 differ in the option they test.
        EXPECT_NE(result.status, 0) << "case " << arguments[0] << " " << arguments.size();
    }
    // One check after the loop is enough, because a request sent by any of the cases would still
    // be in the list.
    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(Notarytool, KeychainProfilesKeepTheKeyInTheSecretStore) {
    CW_REQUIRE_SECRET_SERVICE();
    const auto package = makePackage("Product.pkg");
    const auto missing = runTool(
        "notarytool", {"submit", package.string(), "--keychain-profile", "nobody", "-f", "json"});
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.outputText, "Error: No Keychain password item found for profile: nobody\n");

    // Credentials the service refuses are not kept.
    const auto stranger = cw::testing::TestApiKey::generate();
    // The stranger's key is used with the known key id and issuer, so the private key is the one
    // thing wrong and the refusal has to come from checking it.
    const auto strangerFile = m_folder / "stranger.p8";
    stranger.writePrivateKey(strangerFile);
    const auto refused =
        runTool("notarytool", {"store-credentials", "refused", "--key", strangerFile.string(),
                               "--key-id", m_key.keyId, "--issuer", m_key.issuerId});
    EXPECT_NE(refused.status, 0);
    // The message is the same as for a profile that was never stored, which shows that the refused
    // credentials left nothing behind.
    EXPECT_EQ(runTool("notarytool", {"history", "--keychain-profile", "refused"}).outputText,
              "Error: No Keychain password item found for profile: refused\n");

    const auto stored =
        runTool("notarytool", joined({"store-credentials", "release"}, keyArguments()));
    EXPECT_EQ(stored.status, 0) << stored.outputText;
    EXPECT_NE(stored.outputText.find("Credentials saved to Keychain.\nTo use them, specify "
                                     "`--keychain-profile \"release\"`\n"),
              std::string::npos);

    // The key file may go: the profile holds its contents.
    std::filesystem::remove(m_keyFile);
    // No key options are given and the key file is gone, so this submission can succeed just from
    // what the profile holds.
    const auto submitted = runTool("notarytool", {"submit", package.string(), "--keychain-profile",
                                                  "release", "-f", "json", "--wait"});
    EXPECT_EQ(submitted.status, 0) << submitted.outputText;
    EXPECT_EQ(jsonOf(submitted).value("status", ""), "Accepted");
    expectNoSecretsIn(submitted);
    // Searches the test folder, which also holds the tools' data and configuration folders, for a
    // key written to disk. The original key file must be removed before this, or it would be found
    // itself; the stranger's file is still there and is skipped.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.path())) {
        if (entry.is_regular_file() && entry.path() != strangerFile) {
            EXPECT_EQ(cw::testing::readFile(entry.path()).find("PRIVATE KEY"), std::string::npos)
                << entry.path();
        }
    }
}

} // namespace
