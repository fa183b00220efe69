/*
 * Runs the notary tools one after another and turns their output into log lines, progress or a
 * BuildError. notarize picks the credentials, then calls four sub-steps that depend on each other:
 * the upload stores a request id in the operation, the result check reads it back, and stapling is
 * reached once that check has returned without throwing. Answers are read as JSON first; output
 * that is no JSON object is searched for known phrases instead. The wait between repeated requests
 * is process-wide state behind a mutex.
 */
#include "app/build/notarization.h"

#include "app/build/build_error.h"
#include "app/build/build_installer_operation.h"
#include "app/build/notarization_credentials.h"
#include "app/build/notary_tool_output.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cw {

namespace {

constexpr const char* kXcrun = "/usr/bin/xcrun";
// Framing the raw tool output of a failure, so the log shows exactly what the tool said.
const std::string kSeparator(61, '~');

constexpr const char* kUploadFailed = "Uploading for notarization failed.";
constexpr const char* kResultFailed = "Checking notarization result failed.";
constexpr const char* kPackageInvalid = "Notarization failed because the package is invalid.";
constexpr const char* kNotParsed = "The result could not be parsed.";

std::mutex g_logWaitMutex;
NotarizationLogWait g_logWait;

// Returns a copy made under the lock, so a step works with one consistent pair of values even if
// the setting changes meanwhile.
NotarizationLogWait logWait() {
    std::lock_guard lock(g_logWaitMutex);
    return g_logWait;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The error for notarytool output that is no JSON object: known failures get an explanation the
// user can act on. The result request never uploads, so it has no time-out case.
BuildError notaryToolFailure(const std::string& summary, const std::string& output,
                             bool recognizesTimeout) {
    // The phrases are tried from top to bottom and the first match decides; text that matches none
    // is reported as output that could not be parsed.
    if (contains(output, "HTTP status code: 401. Invalid credentials.")) {
        return BuildError::notarizationToolError(
            summary, output, "The Apple ID or password you entered is incorrect.");
    }
    if (contains(output, "Invalid or inaccessible developer team ID for the provided Apple ID.")) {
        return BuildError::notarizationToolError(
            summary, output,
            "An invalid Team ID was provided. Ensure the Team ID is correct and that your Apple "
            "ID is a member of that team.");
    }
    // This case and the time-out pass an empty output to the error, since the explanation replaces
    // the tool's text; the two credential cases above pass it along.
    if (contains(output, "unable to find utility \"notarytool\"")) {
        return BuildError::notarizationToolError(
            summary, {},
            "xcrun was unable to use notarytool. Check that the correct version of Xcode is "
            "selected with:\n\t`sudo xcode-select --switch <path-to-Xcode>`");
    }
    if (recognizesTimeout && contains(output, "HTTPClientError.connectTimeout")) {
        return BuildError::notarizationToolError(
            summary, {},
            "notarytool timed out when uploading. Make sure you are connected to the internet.");
    }
    return BuildError::notarizationToolError(summary, output, kNotParsed);
}

void logFramedOutput(BuildLog& log, const std::string& output) {
    log.log(kSeparator);
    log.logOutput(output);
    log.log(kSeparator);
}

// Standard error is kept out of the output because callers parse that output as JSON, and a stray
// warning would spoil it. With logOutput false the caller writes the output to the log itself when
// it is needed.
PIOperation::ExecuteResult runXcrun(BuildInstallerOperation& operation,
                                    const std::vector<std::string>& arguments, bool logOutput) {
    return operation.execute(
        kXcrun, arguments,
        {.outputIncludesStandardError = false, .log = &operation.log(), .logOutput = logOutput});
}

std::string productPath(const BuildInstallerOperation& operation) {
    return operation.installerDestinationURL().string();
}

// Waits for `pause`, or less when the operation is cancelled meanwhile.
void pauseUnlessCancelled(const BuildInstallerOperation& operation,
                          std::chrono::milliseconds pause) {
    const auto end = std::chrono::steady_clock::now() + pause;
    // Sleeps in slices of at most 100 ms so that a cancellation is noticed soon: a pause of 250 ms
    // becomes about 100, 100 and 50. It returns in the same way for both outcomes, so the caller
    // has to test for cancellation afterwards.
    while (!operation.isCancelled()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(100)));
    }
}

// Ends by throwing in every case, so code after a call to it can rely on the answer being a JSON
// object.
void throwNotJsonObject(BuildLog& log, const PIOperation::ExecuteResult& result) {
    log.log(kSeparator);
    log.log("`notarytool` command status: " + std::to_string(result.status));
    log.logOutput(result.output);
    log.log(kSeparator);
    throw notaryToolFailure(kResultFailed, result.output, false);
}

// The verdict from the request's status, for a request whose log the service has not made yet.
void checkStatusWithoutLog(BuildInstallerOperation& operation, const NotarizationParams& params,
                           const std::string& requestID) {
    // Asks with "info" instead of "log": the status can be known while the log is still being
    // made.
    std::vector<std::string> arguments = params.appendCredentialArguments({"notarytool", "info"});
    arguments.insert(arguments.end(), {"--no-progress", "--output-format", "json", requestID});
    auto result = runXcrun(operation, arguments, false);
    BuildLog& log = operation.log();
    const NotaryToolOutput answer = readNotaryToolOutput(result.output);
    if (!answer.isObject) {
        throwNotJsonObject(log, result);
    }
    const std::optional<std::string>& status = answer.status;
    // A missing status compares unequal to every text, so it falls through to the failure below
    // and is shown as "unknown".
    if (status == "Accepted") {
        log.log("The notary service has not made the log of the request available yet; the "
                "request's status is Accepted.");
        log.log("Notarization succeeded.");
        // Finishes the result step on behalf of checkNotarizationResult, which therefore returns
        // right after this call; finishing there as well would count the step twice.
        operation.finishStep();
        return;
    }
    logFramedOutput(log, result.output);
    // Only these two statuses blame the package. Any other, such as one for a request still in
    // progress, is reported as a failed check.
    const bool invalid = status == "Invalid" || status == "Rejected";
    throw BuildError::notarizationToolError(
        invalid ? kPackageInvalid : kResultFailed, {},
        "The status of the request is " + status.value_or("unknown") +
            ", and the notary service has not made its log available yet.");
}

} // namespace

void setNotarizationLogWait(const NotarizationLogWait& wait) {
    std::lock_guard lock(g_logWaitMutex);
    g_logWait = wait;
}

void notarize(BuildInstallerOperation& operation) {
    // No value means that this build does not notarize, which is a normal outcome and not an
    // error.
    std::optional<NotarizationParams> params = chooseNotarizationCredentials(operation);
    if (!params) {
        // The four sub-steps that do not run still count, so the progress reaches its maximum.
        for (int i = 0; i < 4; ++i) {
            operation.incrementProgress();
        }
        return;
    }
    // The operation keeps what was chosen for the rest of the build, but not a temporary key
    // file: that goes with `params`, as soon as notarization ends, whatever the outcome.
    NotarizationParams kept = *params;
    if (kept.apiKey) {
        kept.apiKey->temporaryKeyFile.reset();
    }
    operation.setNotarizationParams(std::move(kept));
    // The sub-steps get the original params and not the kept copy, because the copy has given up
    // its temporary key file and the tool may still need that file.
    checkNotaryTool(operation);
    uploadForNotarization(operation, *params);
    checkNotarizationResult(operation, *params);
    stapleNotarizationTicket(operation);
}

void checkNotaryTool(BuildInstallerOperation& operation) {
    operation.logStep("Checking for notarytool...");
    // "xcrun -f" looks the tool up and prints its path without running it, so a missing tool is
    // found before anything is uploaded.
    auto result = runXcrun(operation, {"-f", "notarytool"}, true);
    if (result.status != 0) {
        operation.log().logNotice("notarytool is unavailable.\n"
                                  "Update to a newer Xcode version to use notarytool.\n"
                                  "notarytool is required to notarize installers.");
        throw BuildError::notaryToolUnavailable();
    }
    operation.log().log("notarytool is available.");
    operation.finishStep();
}

void uploadForNotarization(BuildInstallerOperation& operation, const NotarizationParams& params) {
    operation.logStep("Uploading the installer for notarization...");
    // The credential arguments go directly after the subcommand, and the options and the product's
    // path follow them.
    std::vector<std::string> arguments = params.appendCredentialArguments({"notarytool", "submit"});
    arguments.insert(arguments.end(), {"--output-format", "json", "--wait", "--no-progress",
                                       productPath(operation)});
    // With --wait the tool returns only once the service has processed the upload; its exit
    // status says nothing about the verdict, so only the output is read.
    auto result = runXcrun(operation, arguments, true);
    BuildLog& log = operation.log();

    // Three outcomes: an object with an id is a finished upload, an object without one is a
    // failure that carries the tool's own message, and anything else goes on to the phrase search
    // below.
    if (const NotaryToolOutput answer = readNotaryToolOutput(result.output); answer.isObject) {
        if (answer.id) {
            log.log("Upload finished. Notarization request id: " + *answer.id);
            // The result check takes the request id from here, so this has to be stored before the
            // step ends.
            operation.setNotarizationServicePackageUUID(*answer.id);
            operation.finishStep();
            return;
        }
        logFramedOutput(log, result.output);
        throw BuildError::notarizationToolError(kUploadFailed,
                                                answer.message.value_or(std::string()), kNotParsed);
    }

    log.log(kSeparator);
    log.log("`notarytool` command status: " + std::to_string(result.status));
    if (result.output.empty()) {
        log.log("notarytool returned no output at all.");
    } else {
        log.logOutput(result.output);
    }
    // Standard error was captured separately and would otherwise be missing from the log of a
    // failed upload.
    if (!result.stdErr.empty()) {
        log.log("Error output:");
        log.logOutput(result.stdErr);
    }
    log.log(kSeparator);
    // The last argument allows the time-out explanation, which applies to uploads.
    throw notaryToolFailure(kUploadFailed, result.output, true);
}

void checkNotarizationResult(BuildInstallerOperation& operation, const NotarizationParams& params) {
    operation.logStep("Checking notarization result...");
    // Queued before the first request, so that the wait is shown while the tool runs.
    operation.queueStatusReport(BuildProcessStatus::waitingForAppleToNotarize);
    // Relies on uploadForNotarization having stored an id; without one the tool is called with an
    // empty id.
    const std::string requestID =
        operation.notarizationServicePackageUUID().value_or(std::string());
    std::vector<std::string> arguments = params.appendCredentialArguments({"notarytool", "log"});
    arguments.insert(arguments.end(), {"--no-progress", "--output-format", "json", requestID});
    auto result = runXcrun(operation, arguments, false);
    BuildLog& log = operation.log();

    NotaryToolOutput answer = readNotaryToolOutput(result.output);
    // Read once before the loop, so a change of the setting does not affect a wait that has begun.
    const NotarizationLogWait wait = logWait();
    // The first request was made above and is not counted as a retry: with the default of 12
    // retries the tool runs up to 13 times. An answer other than "not yet available", including a
    // broken one, ends the loop and is judged below.
    for (int retry = 0; retry < wait.retries && answer.isLogNotYetAvailable(); ++retry) {
        log.log("The log of the request is not available yet; asking again.");
        pauseUnlessCancelled(operation, wait.pause);
        // The pause ends early on cancellation, and without this test another request would be
        // sent for a cancelled build.
        operation.throwIfCancelled();
        result = runXcrun(operation, arguments, false);
        answer = readNotaryToolOutput(result.output);
    }
    // Still no log after the last retry. The status request then decides: it either finishes the
    // step or throws.
    if (answer.isLogNotYetAvailable()) {
        checkStatusWithoutLog(operation, params, requestID);
        return;
    }
    if (!answer.isObject) {
        throwNotJsonObject(log, result);
    }

    const std::optional<std::string>& status = answer.status;
    const std::optional<std::string>& summary = answer.statusSummary;
    // Tested before the issues, so an accepted package passes even if its log lists some.
    if (status == "Accepted") {
        log.log("Notarization succeeded.");
        operation.finishStep();
        return;
    }
    // With a list of issues the log gets a readable heading, status and summary; without one the
    // raw output is written further down, since nothing better is known.
    if (answer.listsIssues) {
        operation.logNotice("Package Issues");
        if (status) {
            log.log("Status: " + *status);
        }
        if (summary) {
            log.log(*summary);
        }
        log.log("\nNotarization Request: " + requestID);
        throw BuildError::notarizationToolError(kPackageInvalid, {},
                                                summary.value_or(std::string()));
    }
    logFramedOutput(log, result.output);
    throw BuildError::notarizationToolError(kPackageInvalid, {}, "See the log for more details.");
}

void stapleNotarizationTicket(BuildInstallerOperation& operation) {
    operation.logStep("Stapling the notarization ticket to the installer...");
    auto result = runXcrun(operation, {"stapler", "staple", productPath(operation)}, false);
    BuildLog& log = operation.log();
    // Both signs are required: exit status zero and the tool's success sentence. If either is
    // missing the step fails, and the status and output are logged to show which.
    if (result.status == 0 && contains(result.output, "The staple and validate action worked!")) {
        log.log("The notarization ticket has been stapled to the installer.");
        operation.finishStep();
        return;
    }
    log.log(kSeparator);
    log.log("`stapler` command status: " + std::to_string(result.status));
    log.logOutput(result.output);
    log.log(kSeparator);
    throw BuildError::notarizationError(
        "Stapling the notarization ticket failed. An unknown error occurred.");
}

} // namespace cw
