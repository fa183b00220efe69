// The base of a build operation: what every build step needs — the log, the installer being
// built, the destination, the status text and progress count that the progress views show, the
// locations of the build's working tree, tool runs with a logged command line, a readable account
// of an error, and cancellation that reaches the running tool.
//
// Thread rules: one thread (the operation's) runs the steps and calls everything here except
// cancel(), status(), progress() and isCancelled(), which any thread may call. The status text and
// the progress change only on the main queue, in the order the changes were queued.
//
// Failures: execute() never throws (a tool that cannot be launched yields status -999); the
// working-tree and file operations throw ov::OVError of the POSIX domain; logError() never fails.
#pragma once

#include "app/build/build_log.h"
#include "app/build/build_working_tree.h"
#include "app/build/execute_result.h"
#include "app/model/pkg_component.h"
#include "app/model/pkg_installer.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

class PITask;

class PIOperation : public std::enable_shared_from_this<PIOperation> {
public:
    using ExecuteResult = cw::ExecuteResult;

    virtual ~PIOperation();
    PIOperation(const PIOperation&) = delete;
    PIOperation& operator=(const PIOperation&) = delete;

    [[nodiscard]] BuildLog& log() const { return *m_log; }
    [[nodiscard]] const PkgInstaller& installer() const { return *m_installer; }
    [[nodiscard]] const std::filesystem::path& installerDestinationURL() const {
        return m_installerDestinationURL;
    }

    // The line the progress views show and the count of completed steps (any thread).
    [[nodiscard]] std::string status() const;
    [[nodiscard]] std::int64_t progress() const;

    // Banners and notices: appended on the calling thread, and the text becomes the status text.
    void logSection(std::string_view text);
    void logStep(std::string_view text);
    void logNotice(std::string_view text);
    // Queues adding one to the progress.
    void incrementProgress();

    // The end of every unit step: "Done", one progress unit, and the cancellation test.
    void finishStep();
    // Throws BuildError::cancelled() when the operation has been cancelled.
    void throwIfCancelled() const;

    // The build's own working tree: a private folder made for this build only (see
    // build_working_tree.h). Empty until makeWorkingTree() has made it.
    [[nodiscard]] std::filesystem::path temporaryFolderURL() const;
    // The unsigned product: the working tree / the destination's file name without its
    // extension (shortened so that derived names stay within a file name's 255 bytes), followed
    // by "-temp.pkg".
    [[nodiscard]] std::filesystem::path temporaryPackageURL() const;
    // Working tree / "Components" / component uid / "Root", "Resources", "Scripts",
    // "Component.plist".
    [[nodiscard]] std::filesystem::path componentRootFolderURL(const PkgComponent& component) const;
    [[nodiscard]] std::filesystem::path
    componentResourcesFolderURL(const PkgComponent& component) const;
    [[nodiscard]] std::filesystem::path
    componentScriptsFolderURL(const PkgComponent& component) const;
    [[nodiscard]] std::filesystem::path componentPlistURL(const PkgComponent& component) const;

    // How execute() runs a tool. Defaults: empty standard input, standard error joined to the
    // output, and nothing logged.
    struct ExecuteOptions {
        // Bytes written to the tool's standard input.
        std::optional<std::string> input = std::nullopt;
        // When false, standard error is kept apart, in ExecuteResult::stdErr.
        bool outputIncludesStandardError = true;
        // The log the command line and the output go to; none logs nothing.
        BuildLog* log = nullptr;
        // The command line goes to `log` first (see loggedCommandLine).
        bool logCommand = true;
        // The output is streamed into `log` as it arrives.
        bool logOutput = true;
    };

    // Runs one tool and waits for it. `toolPath` is the tool's macOS path ("/usr/bin/pkgbuild");
    // the tool locator maps it to the file actually run, which is the path the log shows.
    // Blocks; cancel() reaches the tool meanwhile.
    ExecuteResult execute(const std::string& toolPath, const std::vector<std::string>& arguments,
                          const ExecuteOptions& options);

    // Runs `task` as the current task, so that cancel() reaches it; for steps that drive a PITask
    // themselves. Blocks. Returns the exit status.
    int runAsCurrentTask(PITask& task, const std::string& executablePath,
                         const std::vector<std::string>& arguments,
                         const std::optional<std::string>& input, std::string* output,
                         BuildLog* log, bool logOutput);

    // The file the tool locator runs for a tool's macOS path.
    [[nodiscard]] static std::string locatedToolPath(const std::string& toolPath);

    // The command line as the log shows it, without a line feed: the path, a space, and the
    // arguments joined by spaces; the argument after "--password" is written "XXXXXXXX"; an
    // argument holding a space is put in double quotes, with its double quotes escaped.
    [[nodiscard]] static std::string loggedCommandLine(const std::string& path,
                                                       const std::vector<std::string>& arguments);

    // The error as an ov::OVError: an OVError itself; a system error in the POSIX domain; a
    // PkgError or KeychainError in its own domain with its code (and the PkgError's subject);
    // anything else by its text alone.
    [[nodiscard]] static ov::OVError describedError(std::exception_ptr error);

    // Appends a notice that explains the error: for a BuildError its title and detail, for any
    // other error its description, failure reason, recovery suggestion and first underlying
    // error. Does not change the status text.
    virtual void logError(std::exception_ptr error);

    // Marks the operation cancelled, writes the notice "Cancelling…" and terminates the running
    // tool, if any. Any thread; does not wait for the operation to end.
    virtual void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

protected:
    PIOperation(std::shared_ptr<BuildLog> log, std::shared_ptr<const PkgInstaller> installer,
                std::filesystem::path installerDestinationURL);

    // Makes the build's private working tree under `temporaryFolder` (replacing none).
    void makeWorkingTree(const std::filesystem::path& temporaryFolder);
    // Removes the working tree, when one was made, and releases its lock. Throws the file
    // system's error.
    void removeWorkingTree();
    // Releases the working tree's lock without removing it, so that the next build removes it
    // (see removeAbandonedBuildTrees).
    void leaveWorkingTreeForNextBuild();

private:
    void setStatusOnMainQueue(std::string text);
    [[nodiscard]] std::filesystem::path componentFolder(const PkgComponent& component) const;

    std::shared_ptr<BuildLog> m_log;
    std::shared_ptr<const PkgInstaller> m_installer;
    std::filesystem::path m_installerDestinationURL;
    std::filesystem::path m_temporaryFolder;
    // Holds the tree's lock from its making until its removal.
    std::optional<BuildWorkingTree> m_workingTree;

    mutable std::mutex m_progressMutex;
    std::string m_status;
    std::int64_t m_progress = 0;

    std::atomic<bool> m_cancelled{false};
    // Guards m_currentTask, which cancel() reads from other threads.
    std::mutex m_taskMutex;
    PITask* m_currentTask = nullptr;
};

} // namespace cw
