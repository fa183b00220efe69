#include "tool/build_command.h"

#include "app/build/build_error.h"
#include "app/build/build_installer_operation.h"
#include "app/build/build_failure_text.h"
#include "app/build/build_process.h"
#include "app/build/cratewright_usage_statistics.h"
#include "app/model/pkg_installer.h"
#include "foundation/main_queue.h"
#include "tool/interruption.h"
#include "tool/tool_commands.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace cw {

namespace {

// A cancel request that may come before the build has an operation to cancel: it is kept, and
// carried out when the operation is attached. request() runs on the interruption guard's thread.
class BuildCancellation {
public:
    void request() {
        std::lock_guard lock(m_mutex);
        m_requested = true;
        if (m_operation) {
            m_operation->cancel();
        }
    }
    void attach(std::shared_ptr<BuildInstallerOperation> operation) {
        std::lock_guard lock(m_mutex);
        m_operation = std::move(operation);
        if (m_requested && m_operation) {
            m_operation->cancel();
        }
    }

private:
    std::mutex m_mutex;
    bool m_requested = false;
    std::shared_ptr<BuildInstallerOperation> m_operation;
};

using TextField = std::optional<std::string> CommandLineBuildParams::*;

// The options that take the next argument as their value, whatever it looks like.
const std::map<std::string, TextField, std::less<>>& valueOptions() {
    static const std::map<std::string, TextField, std::less<>> options = {
        {"-identity", &CommandLineBuildParams::codeSigningIdentity},
        {"-notarizationAppleID", &CommandLineBuildParams::notarizationAppleID},
        {"-notarizationPassword", &CommandLineBuildParams::notarizationPassword},
        {"-notarizationTeamID", &CommandLineBuildParams::notarizationTeamID},
        {"-notarizationIssuerID", &CommandLineBuildParams::notarizationIssuerID},
        {"-notarizationKeyID", &CommandLineBuildParams::notarizationKeyID},
        {"-notarizationKeyFilePath", &CommandLineBuildParams::notarizationKeyFilePath},
        {"-notarizationKeychainProfileName",
         &CommandLineBuildParams::notarizationKeychainProfileName},
        {"-notarizationKeychainPath", &CommandLineBuildParams::notarizationKeychainPath},
    };
    return options;
}

} // namespace

int buildExitCode(BuildProcessStatus status) {
    switch (status) {
    case BuildProcessStatus::done:
        return 0;
    case BuildProcessStatus::failed:
        return 6;
    case BuildProcessStatus::cancelled:
        return kExitCancelled;
    default:
        // The finish handler only ever sees the three final statuses.
        return 6;
    }
}

std::optional<CommandLineBuildParams> parseBuildOptions(const std::vector<std::string>& options) {
    CommandLineBuildParams params;
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index] == "-skipSigningAndNotarization") {
            params.skipCodeSigningAndNotarization = true;
            continue;
        }
        auto option = valueOptions().find(options[index]);
        if (option == valueOptions().end() || index + 1 == options.size()) {
            return std::nullopt;
        }
        params.*(option->second) = options[++index];
    }
    return params;
}

int runBuildCommand(const std::vector<std::string>& arguments) {
    // Ctrl-C, SIGTERM or a closed terminal cancel the build as the application's Cancel button
    // does: the running tool is terminated and the working tree removed. The guard comes first,
    // so an interruption at any moment after the tool started cancels; one that arrives before
    // the build has an operation cancels it as soon as it has one.
    BuildCancellation cancellation;
    InterruptionGuard interruptions([&cancellation] { cancellation.request(); });
    if (arguments.size() < 2) {
        printLine("Must be two arguments.");
        return kExitMissingArguments;
    }
    const std::filesystem::path documentURL = std::filesystem::absolute(arguments[0]);
    const std::filesystem::path destinationURL = std::filesystem::absolute(arguments[1]);

    // The document is read before any option is looked at.
    std::unique_ptr<PkgInstaller> installer = readProject(arguments[0]);

    std::optional<CommandLineBuildParams> params =
        parseBuildOptions(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    if (!params) {
        printLine("Wrong arguments.");
        return kExitWrongArguments;
    }

    BuildProcess::setPackageBuiltRecorder([] { CratewrightUsageStatistics::recordPackageBuilt(); });

    std::shared_ptr<BuildProcess> process = BuildProcess::make(*installer, destinationURL);
    process->cmdLineParams() = *params;
    process->setDocumentURL(documentURL);
    int exitCode = kExitSuccess;
    process->setProcessDidFinishHandler([&exitCode](BuildProcess& finished) {
        exitCode = buildExitCode(finished.status());
        ov::MainQueue::stop();
    });
    process->start();
    cancellation.attach(process->buildOperation());
    ov::MainQueue::runUntilStopped();
    // The operation removes its working tree right after reporting; waiting for that (a moment)
    // keeps a finished tool from leaving the staged payload behind in the temporary folder.
    process->waitUntilFinished();
    for (const std::string& line : buildFailureLines(*process)) {
        printErrorLine(line);
    }
    return exitCode;
}

} // namespace cw
