#include "app/build/package_verification.h"

#include "app/build/build_error.h"
#include "app/build/build_installer_operation.h"
#include "app/build/pi_task.h"

#include <optional>
#include <string>
#include <vector>

namespace cw {

namespace {

constexpr const char* kSpctl = "/usr/sbin/spctl";

// One run of spctl with standard error joined to the output, as the current task so that cancel()
// reaches it. The command line goes to the log first, followed by an empty line.
PIOperation::ExecuteResult runSpctl(BuildInstallerOperation& operation,
                                    const std::vector<std::string>& arguments, bool logOutput) {
    const std::string path = PIOperation::locatedToolPath(kSpctl);
    operation.log().log(PIOperation::loggedCommandLine(path, arguments) + "\n");
    PITask task;
    task.setOutputIncludesStandardError(true);
    std::string output;
    PIOperation::ExecuteResult result;
    result.status = operation.runAsCurrentTask(task, path, arguments, std::nullopt, &output,
                                               &operation.log(), logOutput);
    result.output = std::move(output);
    return result;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

} // namespace

void verifyPackage(BuildInstallerOperation& operation) {
    if (operation.cmdLineParams().skipCodeSigningAndNotarization ||
        operation.installer().gatekeeperScheme == GatekeeperScheme::none ||
        !operation.notarizationParams()) {
        operation.incrementProgress();
        return;
    }

    operation.logStep("Verifying code signature...");

    PIOperation::ExecuteResult status = runSpctl(operation, {"--status", "-v"}, true);
    if (status.status != 0) {
        throw BuildError::taskError(
            "The system security assessment status could not be determined.", status);
    }
    if (!contains(status.output, "assessments enabled") ||
        !contains(status.output, "developer id enabled")) {
        // Only a warning: the assessment below has the last word.
        operation.log().logNotice(
            "Warning: spctl reports Developer ID is not enabled. This could cause the "
            "verification to fail. Turn on \"Allow applications from: App Store & Known "
            "Developers\" in macOS system settings.");
    }

    PIOperation::ExecuteResult assessment =
        runSpctl(operation,
                 {"--assess", "-t", "install", "--ignore-cache", "--no-cache", "-vvvvvv", "--raw",
                  operation.installerDestinationURL().string()},
                 false);
    // spctl reports an accepted item as "<path>: accepted".
    if (assessment.status != 0 || !contains(assessment.output, ": accepted")) {
        operation.log().logOutput(assessment.output);
        throw BuildError::taskError(
            "The code signature and notarization of the installer could not be verified.",
            assessment);
    }
    operation.finishStep();
}

} // namespace cw
