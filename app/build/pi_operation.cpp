#include "app/build/pi_operation.h"

#include "app/build/build_error.h"
#include "app/build/build_file_operations.h"
#include "app/build/build_working_tree.h"
#include "app/build/pi_task.h"
#include "app/build/tool_output_text.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "foundation/tool_locator.h"
#include "platform/pkg/pkg_error.h"

#include <system_error>

namespace cw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPermissionHint =
    "The system refused access to a file. Check that you may read the project's files and write "
    "to the destination folder.";

std::string withFullStop(const std::string& text) {
    if (text.empty() || text.ends_with('.')) {
        return text;
    }
    return text + ".";
}

} // namespace

ov::OVError PIOperation::describedError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ov::OVError& described) {
        return described;
    } catch (const std::system_error& systemError) {
        ov::OVError described = fileSystemError(systemError.code(), {});
        described.setDescription(systemError.what());
        return described;
    } catch (const std::exception& other) {
        return ov::OVError({}, 0, other.what());
    } catch (...) {
        return ov::OVError({}, 0,
                           ov::localized("An unknown error occurred.", "Error notice detail"));
    }
}

namespace {

// The first of failure reason, recovery suggestion and description that is there.
std::string underlyingText(const ov::OVError& underlying) {
    if (!underlying.failureReason().empty()) {
        return underlying.failureReason();
    }
    if (!underlying.recoverySuggestion().empty()) {
        return underlying.recoverySuggestion();
    }
    return underlying.what();
}

} // namespace

PIOperation::PIOperation(std::shared_ptr<BuildLog> log,
                         std::shared_ptr<const PkgInstaller> installer,
                         fs::path installerDestinationURL)
    : m_log(std::move(log)), m_installer(std::move(installer)),
      m_installerDestinationURL(std::move(installerDestinationURL)) {}

PIOperation::~PIOperation() = default;

std::string PIOperation::status() const {
    std::lock_guard lock(m_progressMutex);
    return m_status;
}

std::int64_t PIOperation::progress() const {
    std::lock_guard lock(m_progressMutex);
    return m_progress;
}

void PIOperation::setStatusOnMainQueue(std::string text) {
    auto self = shared_from_this();
    ov::MainQueue::post([self, text = std::move(text)] {
        std::lock_guard lock(self->m_progressMutex);
        self->m_status = text;
    });
}

void PIOperation::logSection(std::string_view text) {
    m_log->logSection(text);
    setStatusOnMainQueue(std::string(text));
}

void PIOperation::logStep(std::string_view text) {
    m_log->logStep(text);
    setStatusOnMainQueue(std::string(text));
}

void PIOperation::logNotice(std::string_view text) {
    m_log->logNotice(text);
    setStatusOnMainQueue(std::string(text));
}

void PIOperation::incrementProgress() {
    auto self = shared_from_this();
    ov::MainQueue::post([self] {
        std::lock_guard lock(self->m_progressMutex);
        ++self->m_progress;
    });
}

void PIOperation::finishStep() {
    m_log->appendLine("Done", false);
    incrementProgress();
    throwIfCancelled();
}

void PIOperation::throwIfCancelled() const {
    if (isCancelled()) {
        throw BuildError::cancelled();
    }
}

fs::path PIOperation::temporaryFolderURL() const {
    return m_temporaryFolder;
}

fs::path PIOperation::temporaryPackageURL() const {
    // The product's expanded copy adds ".expanded" to this name, and the tools add hidden names
    // of their own beside it; all must fit in one file name (255 bytes) whatever the length of
    // the destination's name, so a long stem is cut.
    constexpr std::size_t kLongestStem = 200;
    std::string stem = m_installerDestinationURL.stem().string();
    if (stem.size() > kLongestStem) {
        std::size_t length = kLongestStem;
        // Cut before a UTF-8 continuation byte's lead, never inside a character.
        while (length > 0 && (static_cast<unsigned char>(stem[length]) & 0xC0) == 0x80) {
            --length;
        }
        stem.resize(length);
    }
    return m_temporaryFolder / (stem + "-temp.pkg");
}

fs::path PIOperation::componentFolder(const PkgComponent& component) const {
    return m_temporaryFolder / "Components" / component.uid;
}

fs::path PIOperation::componentRootFolderURL(const PkgComponent& component) const {
    return componentFolder(component) / "Root";
}

fs::path PIOperation::componentResourcesFolderURL(const PkgComponent& component) const {
    return componentFolder(component) / "Resources";
}

fs::path PIOperation::componentScriptsFolderURL(const PkgComponent& component) const {
    return componentFolder(component) / "Scripts";
}

fs::path PIOperation::componentPlistURL(const PkgComponent& component) const {
    return componentFolder(component) / "Component.plist";
}

void PIOperation::makeWorkingTree(const fs::path& temporaryFolder) {
    m_workingTree = BuildWorkingTree::make(temporaryFolder, m_installer->uid());
    m_temporaryFolder = m_workingTree->path();
}

void PIOperation::removeWorkingTree() {
    if (m_workingTree) {
        BuildWorkingTree tree = std::move(*m_workingTree);
        m_workingTree.reset();
        tree.remove();
    }
}

void PIOperation::leaveWorkingTreeForNextBuild() {
    m_workingTree.reset();
}

std::string PIOperation::locatedToolPath(const std::string& toolPath) {
    return ov::locateTool(toolPath).string();
}

std::string PIOperation::loggedCommandLine(const std::string& path,
                                           const std::vector<std::string>& arguments) {
    std::string line = path;
    line += ' ';
    bool afterPassword = false;
    bool first = true;
    for (const std::string& argument : arguments) {
        std::string logged = afterPassword ? std::string("XXXXXXXX") : argument;
        afterPassword = logged == "--password";
        if (logged.find(' ') != std::string::npos) {
            std::string quoted = "\"";
            for (char c : logged) {
                if (c == '"') {
                    quoted += '\\';
                }
                quoted += c;
            }
            quoted += '"';
            logged = quoted;
        }
        if (!first) {
            line += ' ';
        }
        line += logged;
        first = false;
    }
    return line;
}

PIOperation::ExecuteResult PIOperation::execute(const std::string& toolPath,
                                                const std::vector<std::string>& arguments,
                                                const ExecuteOptions& options) {
    const auto& [input, outputIncludesStandardError, log, logCommand, logOutput] = options;
    const std::string path = locatedToolPath(toolPath);
    if (logCommand && log) {
        // The line feed of its own leaves an empty line after the command in the log.
        log->appendLine(loggedCommandLine(path, arguments) + "\n", false);
    }

    PITask task;
    task.setOutputIncludesStandardError(outputIncludesStandardError);
    std::string output;
    int status = runAsCurrentTask(task, path, arguments, input, &output, log, logOutput);

    ExecuteResult result;
    result.status = status;
    result.output = std::move(output);
    if (!outputIncludesStandardError && task.stderrData() && !task.stderrData()->empty()) {
        result.stdErr = decodeToolOutput(*task.stderrData());
    }
    return result;
}

int PIOperation::runAsCurrentTask(PITask& task, const std::string& executablePath,
                                  const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& input, std::string* output,
                                  BuildLog* log, bool logOutput) {
    {
        std::lock_guard lock(m_taskMutex);
        m_currentTask = &task;
        // A cancel that came just before the task was set would otherwise miss the tool.
        if (isCancelled()) {
            task.cancel();
        }
    }
    int status = task.executeCommand(executablePath, arguments, input, output, log, logOutput);
    {
        std::lock_guard lock(m_taskMutex);
        m_currentTask = nullptr;
    }
    return status;
}

void PIOperation::logError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const BuildError& buildError) {
        m_log->logNotice(buildError.noticeTitle() + "\n" + buildError.noticeDetail());
        return;
    } catch (...) {
    }

    ov::OVError described = describedError(error);
    std::string detail;
    if (described.domain() == ov::kPOSIXErrorDomain && described.code() == EPERM) {
        // Where a desktop would open its privacy settings, a hint is all we can offer.
        m_log->log(kPermissionHint);
        detail = described.recoverySuggestion();
    } else if (!described.failureReason().empty()) {
        detail = withFullStop(described.failureReason());
        if (!described.recoverySuggestion().empty()) {
            detail += " " + described.recoverySuggestion();
        }
    } else {
        detail = described.recoverySuggestion();
    }
    // The generic sentence stands only where nothing more precise was said.
    std::string notice = described.what();
    if (notice.empty()) {
        notice = ov::localized("An unknown error occurred.", "Error notice detail");
    }
    if (!detail.empty()) {
        notice += "\n" + detail;
    }
    if (!described.underlyingErrors().empty()) {
        notice += "\n\n" + underlyingText(described.underlyingErrors().front());
    }
    m_log->logNotice(notice);
}

void PIOperation::cancel() {
    m_cancelled = true;
    logNotice("Cancelling\u2026");
    std::lock_guard lock(m_taskMutex);
    if (m_currentTask) {
        m_currentTask->cancel();
    }
}

} // namespace cw
