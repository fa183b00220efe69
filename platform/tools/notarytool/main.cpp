// notarytool: submits a file to the notary service and reports on submissions, authorised by an
// App Store Connect API key given on the command line or kept as a profile in the secret store.
//
// What the build engine relies on: `--output-format json` prints exactly one JSON object on
// standard output; a wait that finishes exits 0 whatever the verdict; a failure prints an
// "Error: …" line on standard output (where the engine looks for the service's texts) and exits
// non-zero. The failures the engine explains by their text (refused credentials, a team ID that
// cannot be used, a service that cannot be reached in time) print exactly that text on the
// "Error: " line and our own account of the failure on the line after it. No secret is ever
// printed: not the key, not a token, not the upload credentials.
#include "foundation/atomic_file.h"
#include "foundation/json_parsing.h"
#include "platform/notary/api_key_token.h"
#include "platform/notary/notary_client.h"
#include "platform/notary/notary_error.h"
#include "platform/notary/notary_profile_store.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using cw::notary::NotaryClient;
using cw::notary::NotaryError;
using Json = nlohmann::json;

using cw::tools::OptionSpec;
using cw::tools::UsageError;
using Arguments = cw::tools::ToolArguments;

// Exit statuses: kFailure for a command that could not do its work or ran out of waiting time,
// kUsageError for a wrong command line. main hands both to runTool.
constexpr int kFailure = 1;
constexpr int kUsageError = 64;

// A failure to report as "Error: <text>" and exit non-zero.
class CommandError : public ov::OVError {
public:
    // This is not a NotaryError, so it passes through the catch in run and reaches runTool, whose
    // settings in main supply the "Error: " prefix. The message must not carry that prefix itself.
    explicit CommandError(const std::string& message)
        : ov::OVError(cw::tools::kToolErrorDomain, kFailure, message) {}
};

// The Apple ID options are declared here although they cannot be used to sign in: that lets
// credentialsFrom explain the refusal instead of the parser calling them unknown. "help" and
// "--help" count as subcommands and are answered at the end of run.
const cw::tools::CommandLineSyntax kSyntax = {
    .options = {OptionSpec::replaceableValue({"--key"}), OptionSpec::replaceableValue({"--key-id"}),
                OptionSpec::replaceableValue({"--issuer"}),
                OptionSpec::replaceableValue({"--keychain-profile", "-p"}),
                OptionSpec::replaceableValue({"--keychain", "-k"}),
                OptionSpec::replaceableValue({"--timeout"}),
                OptionSpec::replaceableValue({"--output-format", "-f"}),
                OptionSpec::replaceableValue({"--apple-id"}),
                OptionSpec::replaceableValue({"--password"}),
                OptionSpec::replaceableValue({"--team-id"}), OptionSpec::flag({"--wait"}),
                OptionSpec::flag({"--no-progress"}), OptionSpec::flag({"--verbose", "-v"})},
    .subcommands = {{.name = "submit"},
                    {.name = "info"},
                    {.name = "log"},
                    {.name = "history"},
                    {.name = "store-credentials"},
                    {.name = "help"},
                    {.name = "--help"}},
    .errors = {.missingSubcommand = "Missing subcommand.",
               .unknownSubcommand = "Unknown subcommand '{}'.",
               .unknownOption = "Unknown option '{}'.",
               .missingValue = "Missing value for '{}'."}};

// A missing option compares unequal to "json", so plain output is the default. run has already
// refused values other than "json" and "plain".
bool wantsJson(const Arguments& arguments) {
    return arguments.value("--output-format") == "json";
}

void printJson(const Json& object) {
    // Paths and service texts need not be valid UTF-8; such bytes are replaced, not fatal.
    std::printf("%s\n", object.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

// Service text goes through here before it is put in a message or result. The user's own team ID
// and submission id are treated the same way when an error quotes them.
std::string shown(const std::string& serviceText) {
    return cw::notary::printableServiceText(serviceText, 1000);
}

// ---- failures the build engine knows by their text ----

constexpr const char* kInvalidCredentialsText = "HTTP status code: 401. Invalid credentials.";
// The exact wording matters, because the build engine looks for it. Explanations belong on a
// following line, as credentialsFrom does after a "\n".
constexpr const char* kBadTeamText =
    "Invalid or inaccessible developer team ID for the provided Apple ID.";
constexpr const char* kConnectTimeoutText = "HTTPClientError.connectTimeout";

// Ten capital letters and digits, as the developer account shows it.
bool isTeamId(const std::string& text) {
    // "ABCDE12345" passes; "abcde12345" and an e-mail address do not. The plain range comparisons
    // keep the result independent of the locale.
    if (text.size() != 10)
        return false;
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Prints the "Error: " line of a failure of the notary client, and our account after it when the
// first line is one the engine knows.
void printFailure(const NotaryError& error) {
    // The account is what the client says about the failure. Only a 401 status and a connect
    // timeout get a fixed first line; other failures print the account itself after "Error: ".
    std::string account = error.what();
    if (error.notaryCode() == cw::notary::NotaryErrorCode::httpStatus &&
        error.httpStatus() == 401) {
        // The fixed first line already states the status, so it is cut from the account: "HTTP
        // status code: 401. Token expired" leaves "Token expired" for the second line.
        const std::string prefix = "HTTP status code: 401. ";
        if (account.starts_with(prefix))
            account.erase(0, prefix.size());
        std::printf("Error: %s\nThe notary service did not accept the API key: %s\n",
                    kInvalidCredentialsText, account.c_str());
        return;
    }
    if (error.notaryCode() == cw::notary::NotaryErrorCode::connectTimeout) {
        std::printf("Error: %s\n%s\n", kConnectTimeoutText, account.c_str());
        return;
    }
    std::printf("Error: %s\n", account.c_str());
}

// ---- credentials ----

cw::notary::ApiKey credentialsFrom(const Arguments& arguments) {
    // The order of the checks decides which source wins and which error is shown. A profile comes
    // first, even when --key is also given; then a complete API key; what remains can only end in
    // an error.
    if (const auto profile = arguments.value("--keychain-profile")) {
        auto key =
            cw::notary::loadNotaryProfile(*profile, arguments.value("--keychain").value_or(""));
        if (!key)
            throw CommandError("No Keychain password item found for profile: " + *profile);
        // A key from the store is checked again before use, so an unusable stored profile fails
        // here and not in the middle of a request.
        cw::notary::checkApiKey(*key);
        return *key;
    }
    const auto keyFile = arguments.value("--key");
    const auto keyId = arguments.value("--key-id");
    const auto issuer = arguments.value("--issuer");
    if (keyFile && keyId && issuer)
        return cw::notary::loadApiKey(*keyFile, *keyId, *issuer);
    // Tested before the general Apple ID refusal, so a malformed team ID gets the text the engine
    // knows. A well-formed one falls through to the refusal below.
    if (const auto team = arguments.value("--team-id"); team && !isTeamId(*team))
        throw CommandError(std::string(kBadTeamText) + "\n'" + shown(*team) +
                           "' is not a team ID: a team ID is ten capital letters and digits.");
    if (arguments.value("--apple-id") || arguments.value("--password") ||
        arguments.value("--team-id"))
        throw CommandError(
            "Apple ID and app-specific password credentials are not supported here: the notary "
            "service takes them only from Apple's own tools. Use an App Store Connect API key "
            "(--key, --key-id, --issuer) or a keychain profile made from one.");
    // Reached with one or two of the three options given; naming all three tells the user more
    // than "No credentials given" would.
    if (keyFile || keyId || issuer)
        throw CommandError("An API key needs all of --key, --key-id and --issuer.");
    throw CommandError("No credentials given. Use --key, --key-id and --issuer, or "
                       "--keychain-profile.");
}

// ---- waiting ----

// "30m", "2h", "1d", "90s" or plain seconds.
std::chrono::seconds parseTimeout(const std::string& text) {
    // stoll stores in `used` where the number ends: "2h" gives amount 2 and unit "h", so 2 * 3600
    // = 7200 seconds. If it throws, amount stays -1 and the value is refused below.
    std::size_t used = 0;
    long long amount = -1;
    try {
        amount = std::stoll(text, &used);
    } catch (const std::exception&) {
    }
    const std::string unit = text.substr(used);
    static const std::map<std::string, long long> kUnits = {
        {"", 1}, {"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}};
    const auto factor = kUnits.find(unit);
    // The limit is 365 days. Dividing it by the unit, instead of multiplying the amount, avoids
    // overflow: "365d" passes because 31536000 / 86400 = 365, and "366d" is refused. The unit is
    // checked before factor is dereferenced.
    if (amount <= 0 || factor == kUnits.end() || amount > 365LL * 86400 / factor->second)
        throw UsageError("The value '" + text + "' is invalid for '--timeout'.");
    return std::chrono::seconds(amount * factor->second);
}

// With `finished` false the time ran out, and `info` holds the last answer, whose status was still
// "In Progress".
struct WaitOutcome {
    cw::notary::SubmissionInfo info;
    bool finished = false;
};

// A zero timeout waits for as long as the service takes.
WaitOutcome waitForVerdict(NotaryClient& client, const std::string& id,
                           std::chrono::seconds timeout, bool showProgress) {
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    std::string lastStatus;
    for (;;) {
        WaitOutcome outcome{client.submissionInfo(id), false};
        // lastStatus starts empty and is updated on each round, so a status is printed when it
        // first appears and not again on every poll.
        if (showProgress && outcome.info.status != lastStatus)
            std::printf("Current status: %s\n", shown(outcome.info.status).c_str());
        lastStatus = outcome.info.status;
        // Every status but "In Progress" ends the wait, rejections and unknown ones included. The
        // caller has to look at the status to learn the verdict.
        if (outcome.info.status != "In Progress") {
            outcome.finished = true;
            return outcome;
        }
        // Converted to the clock's own duration so that std::min below gets two values of the same
        // type.
        auto pause = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            client.settings().pollInterval);
        if (timeout.count() > 0) {
            const auto left = start + timeout - std::chrono::steady_clock::now();
            // The deadline is tested after the query, so there is at least one query and a verdict
            // that arrives at the last moment still counts.
            if (left <= std::chrono::steady_clock::duration::zero())
                return outcome;
            // Shortens the last pause so the wait does not overshoot by a full interval. With a
            // timeout of 90 seconds and an interval of 60, the queries start at about 0, 60 and 90
            // seconds.
            pause = std::min(pause, left);
        }
        std::this_thread::sleep_for(pause);
    }
}

// ---- subcommands ----

int submit(const Arguments& arguments) {
    if (arguments.positionals().size() != 1)
        throw UsageError("submit takes exactly one file.");
    const std::filesystem::path path = arguments.positionals()[0];
    const bool json = wantsJson(arguments);
    // JSON mode turns progress off as well, since a progress line would break the single object on
    // standard output.
    const bool progress = !json && !arguments.has("--no-progress");
    const auto timeoutText = arguments.value("--timeout");
    // Parsed before the client exists, so a mistyped timeout fails before any upload starts. Zero
    // stands for no limit in waitForVerdict; parseTimeout refuses zero, so the user cannot ask for
    // it that way.
    const std::chrono::seconds timeout =
        timeoutText ? parseTimeout(*timeoutText) : std::chrono::seconds(0);
    NotaryClient client(cw::notary::NotarySettings::fromEnvironment(), credentialsFrom(arguments));

    std::error_code error;
    // The error_code form returns false for a missing or unreachable path, which leads to the
    // message below instead of a file system exception.
    if (!std::filesystem::is_regular_file(path, error))
        throw CommandError("The file at " + path.string() + " does not exist or is not a file.");
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > cw::notary::kMaximumUploadSize)
        throw CommandError("The file at " + path.string() +
                           " is larger than the 5 GB the notary service takes.");
    const std::string name = path.filename().string();
    if (!json)
        std::printf("Conducting pre-submission checks for %s and initiating connection to the "
                    "Apple notary service...\n",
                    name.c_str());
    // The same hash goes into the submission and the upload, so the file must not change between
    // these steps.
    const std::string hash = cw::notary::sha256OfFile(path);
    const auto ticket = client.createSubmission(name, hash);
    if (!json)
        std::printf("Submission ID received\n  id: %s\n", ticket.id.c_str());
    // Starts at -1 so that the first call prints even at 0 percent. After that a line appears only
    // when the tenth changes: 25 of 200 bytes gives 250 / 200 = 1, and nothing more is printed
    // until 40 bytes.
    int lastTenth = -1;
    client.upload(ticket, path, hash, [&](std::uint64_t sent, std::uint64_t total) {
        const int tenth = static_cast<int>(sent * 10 / total);
        if (progress && tenth != lastTenth) {
            lastTenth = tenth;
            std::printf("Upload progress: %.2f%% (%llu of %llu bytes)\n", 100.0 * sent / total,
                        static_cast<unsigned long long>(sent),
                        static_cast<unsigned long long>(total));
            // Standard output may be buffered when it is not a terminal; flushing lets a reader
            // see the progress as it happens.
            std::fflush(stdout);
        }
    });
    // Without --wait the command succeeds once the upload is done, and the printed id is what
    // `info` and `log` need later.
    if (!arguments.has("--wait")) {
        if (json)
            printJson({{"id", ticket.id},
                       {"path", path.string()},
                       {"message", "Successfully uploaded file"}});
        else
            std::printf("Successfully uploaded file\n  id: %s\n  path: %s\n", ticket.id.c_str(),
                        path.c_str());
        return 0;
    }
    if (!json) {
        std::printf("Successfully uploaded file\n  id: %s\n  path: %s\nWaiting for processing to "
                    "complete.\n",
                    ticket.id.c_str(), path.c_str());
        // The wait may last long, so the id is pushed out first and is not lost in the buffer if
        // the process is stopped.
        std::fflush(stdout);
    }
    const WaitOutcome outcome = waitForVerdict(client, ticket.id, timeout, progress);
    const std::string status = shown(outcome.info.status);
    // Running out of time is a failure of this command, not of the submission. The id is printed
    // so that it can be asked about later.
    if (!outcome.finished) {
        const std::string message =
            "Timeout of '" + timeoutText.value_or("") + "' reached before processing completed.";
        if (json)
            printJson({{"id", ticket.id}, {"status", status}, {"message", message}});
        else
            std::printf("Error: %s\n  id: %s\n  status: %s\n", message.c_str(), ticket.id.c_str(),
                        status.c_str());
        return kFailure;
    }
    if (json)
        printJson({{"id", ticket.id}, {"status", status}, {"message", "Processing complete"}});
    else
        std::printf("Processing complete\n  id: %s\n  status: %s\n", ticket.id.c_str(),
                    status.c_str());
    return 0;
}

// `count` is the largest number of arguments allowed: 1 for info, 2 for log, where the second is
// the output file. Both callers run this before loading credentials, so a mistyped id fails
// without a request.
std::string submissionIdOf(const Arguments& arguments, std::size_t count, const char* usage) {
    if (arguments.positionals().empty() || arguments.positionals().size() > count)
        throw UsageError(usage);
    if (!cw::notary::isValidSubmissionId(arguments.positionals()[0]))
        throw CommandError("'" + shown(arguments.positionals()[0]) + "' is not a submission id.");
    return arguments.positionals()[0];
}

int info(const Arguments& arguments) {
    const std::string id = submissionIdOf(arguments, 1, "info takes one submission id.");
    NotaryClient client(cw::notary::NotarySettings::fromEnvironment(), credentialsFrom(arguments));
    const auto submission = client.submissionInfo(id);
    if (wantsJson(arguments)) {
        printJson({{"createdDate", shown(submission.createdDate)},
                   {"id", submission.id},
                   {"message", "Successfully received submission info"},
                   {"name", shown(submission.name)},
                   {"status", shown(submission.status)}});
    } else {
        std::printf("Successfully received submission info\n  createdDate: %s\n  id: %s\n  "
                    "name: %s\n  status: %s\n",
                    shown(submission.createdDate).c_str(), submission.id.c_str(),
                    shown(submission.name).c_str(), shown(submission.status).c_str());
    }
    return 0;
}

int log(const Arguments& arguments) {
    const std::string id =
        submissionIdOf(arguments, 2, "log takes one submission id and, optionally, a file.");
    NotaryClient client(cw::notary::NotarySettings::fromEnvironment(), credentialsFrom(arguments));
    const auto log = client.submissionLog(id);
    const bool json = wantsJson(arguments);
    // An empty result is an answer, not an exception: the text covers both a log that is not ready
    // and an unknown id. The exit status is non-zero so that scripts can try again.
    if (!log) {
        const std::string message =
            "Submission log is not yet available or submissionId does not exist";
        if (json)
            printJson({{"id", id}, {"message", message}});
        else
            std::printf("%s\n  id: %s\n", message.c_str(), id.c_str());
        return kFailure;
    }
    // Re-written from the parsed log, so that nothing but JSON reaches the terminal.
    const std::string text = ov::parseJson(*log).dump(4);
    // With a file name, the log goes to the file and standard output gets just a confirmation.
    // Without one, the log itself is printed as JSON whatever the output format.
    if (arguments.positionals().size() == 2) {
        const std::filesystem::path file = arguments.positionals()[1];
        try {
            // The newline matches what printf adds below, so the file and the printed log have the
            // same content.
            ov::writeFileAtomically(file, text + "\n");
        } catch (const std::exception& failure) {
            throw CommandError(std::string("The log could not be written: ") + failure.what());
        }
        const std::string message = "Successfully downloaded submission log";
        if (json)
            printJson({{"id", id}, {"location", file.string()}, {"message", message}});
        else
            std::printf("%s\n  id: %s\n  location: %s\n", message.c_str(), id.c_str(),
                        file.c_str());
        return 0;
    }
    std::printf("%s\n", text.c_str());
    return 0;
}

int history(const Arguments& arguments) {
    if (!arguments.positionals().empty())
        throw UsageError("history takes no arguments.");
    NotaryClient client(cw::notary::NotarySettings::fromEnvironment(), credentialsFrom(arguments));
    const auto submissions = client.history();
    // An empty history is a success: the message changes, but the exit status stays 0.
    const std::string message = submissions.empty() ? "No submission history."
                                                    : "Successfully received submission history.";
    if (wantsJson(arguments)) {
        // Created as an array explicitly, because a default Json is null and an empty history
        // would print "history":null instead of [].
        Json list = Json::array();
        for (const auto& submission : submissions)
            list.push_back({{"createdDate", shown(submission.createdDate)},
                            {"id", submission.id},
                            {"name", shown(submission.name)},
                            {"status", shown(submission.status)}});
        printJson({{"history", list}, {"message", message}});
        return 0;
    }
    std::printf("%s\n", message.c_str());
    for (const auto& submission : submissions)
        std::printf("  --------------------------------------------------\n  createdDate: %s\n  "
                    "id: %s\n  name: %s\n  status: %s\n",
                    shown(submission.createdDate).c_str(), submission.id.c_str(),
                    shown(submission.name).c_str(), shown(submission.status).c_str());
    return 0;
}

int storeCredentials(const Arguments& arguments) {
    if (arguments.positionals().size() != 1 || arguments.positionals()[0].empty())
        throw UsageError("store-credentials takes one profile name.");
    // The option would make credentialsFrom load an existing profile instead of the key given on
    // the command line, and would leave two profile names to choose from.
    if (arguments.value("--keychain-profile"))
        throw UsageError("store-credentials takes the profile name as its argument.");
    const std::string profile = arguments.positionals()[0];
    const cw::notary::ApiKey key = credentialsFrom(arguments);
    // Only credentials the service takes are kept.
    NotaryClient client(cw::notary::NotarySettings::fromEnvironment(), key);
    (void)client.history();
    // Must stay after the history request: that call throws when the service refuses the key, and
    // then nothing is saved.
    cw::notary::saveNotaryProfile(profile, arguments.value("--keychain").value_or(""), key);
    std::printf(
        "\nCredentials saved to Keychain.\nTo use them, specify `--keychain-profile \"%s\"`\n",
        profile.c_str());
    return 0;
}

// Printed by run for "help" and passed to runTool by main, so both show the same text.
constexpr const char* kUsage =
    "Usage: notarytool <subcommand> [options]\n"
    "  submit FILE [--wait] [--timeout T] [--no-progress]\n"
    "  info ID\n"
    "  log ID [FILE]\n"
    "  history\n"
    "  store-credentials PROFILE --key K --key-id I --issuer S [--keychain K]\n"
    "Credentials: --key K --key-id I --issuer S, or --keychain-profile P [--keychain K]\n"
    "Output: --output-format json|plain\n";

int run(const std::vector<std::string>& commandLine) {
    const Arguments arguments(commandLine, kSyntax);
    // Checked once for all subcommands, before any of them runs, so wantsJson can treat whatever
    // is not "json" as plain.
    if (const auto format = arguments.value("--output-format");
        format && *format != "json" && *format != "plain")
        throw UsageError("The value '" + *format + "' is invalid for '--output-format'.");
    const std::string& subcommand = arguments.subcommand();
    // Only failures of the notary client are handled here, because printFailure must choose their
    // first line. UsageError and CommandError go on to runTool.
    try {
        if (subcommand == "submit")
            return submit(arguments);
        if (subcommand == "info")
            return info(arguments);
        if (subcommand == "log")
            return log(arguments);
        if (subcommand == "history")
            return history(arguments);
        if (subcommand == "store-credentials")
            return storeCredentials(arguments);
    } catch (const NotaryError& error) {
        printFailure(error);
        return kFailure;
    }
    // "help" and "--help": the usage, on standard error like every other usage text here.
    std::fputs(kUsage, stderr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Failures go to standard output because the engine reads the "Error: " line there. Usage
    // errors get the same prefix but their own exit status, so a caller can tell a wrong command
    // line from a failed command.
    return cw::tools::runTool({.name = "notarytool",
                               .usage = kUsage,
                               .helpArguments = {},
                               .usagePrefix = "Error: ",
                               .usageStatus = kUsageError,
                               .failurePrefix = "Error: ",
                               .failureStream = cw::tools::OutputStream::standardOutput,
                               .failureStatus = kFailure},
                              argc, argv, run);
}
