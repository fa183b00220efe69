// Notarization and stapling of the finished product: the credentials step, then — when the build
// notarizes — "Checking for notarytool...", "Uploading the installer for notarization...",
// "Checking notarization result..." and "Stapling the notarization ticket to the installer...".
// notarytool and stapler run through xcrun on the product at the operation's destination, in
// place; the product stays there whatever happens.
//
// Thread rules: the operation's thread; each tool run blocks it (the upload waits for the notary
// service, which can take many minutes). Only the "waiting for Apple" status report crosses to
// the main queue, and nothing waits for it.
//
// Failures: BuildError — notaryToolUnavailable when xcrun finds no notarytool,
// notarizationToolError when the upload or the verdict fails (after the tool's raw output has been
// written to the log between two rules of "~"), notarizationError when stapling fails, the
// credential step's own errors, and cancelled at the end of a sub-step of a cancelled build.
#pragma once

#include "app/build/notarization_params.h"

#include <chrono>

namespace cw {

class BuildInstallerOperation;

// The whole step: five progress units, whether it notarizes or not.
void notarize(BuildInstallerOperation& operation);

// The sub-steps, in the order notarize() runs them. Each writes its banner, does its work, then
// "Done", one progress unit and the cancellation test.
void checkNotaryTool(BuildInstallerOperation& operation);
// Keeps the notary service's request id in the operation.
void uploadForNotarization(BuildInstallerOperation& operation, const NotarizationParams& params);
// Asks the service for the verdict on the operation's request id. The service makes the request's
// log a little after its verdict: while notarytool says the log is not yet available, the step
// asks again for a bounded time; when the log is still missing then, the request's status (from
// notarytool info) is the verdict, and the build log says that the log was not there.
void checkNotarizationResult(BuildInstallerOperation& operation, const NotarizationParams& params);

// How often the result step asks again for a log that is not yet available, and how long it
// waits before each time (two minutes in all).
struct NotarizationLogWait {
    int retries = 12;
    std::chrono::milliseconds pause = std::chrono::seconds(10);
};
// For all operations of the process (tests shorten the wait); any thread.
void setNotarizationLogWait(const NotarizationLogWait& wait);
void stapleNotarizationTicket(BuildInstallerOperation& operation);

} // namespace cw
