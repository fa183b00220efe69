// One build of one installer to one destination package: the object that the application's
// windows and the command-line tool hold while a build runs. It owns a snapshot of the installer,
// the build's log, an operation queue (a worker thread) that runs one BuildInstallerOperation,
// the status under a lock, and the finish handler that its owner sets.
//
// Guarantees:
//  1. Every status change is made on the main thread and announced afterwards, from the main
//     queue, by posting BuildProcessStatusDidChange with the process as object.
//  2. For a final status the main queue runs, in this order: (the usage count, for done,) the
//     finish handler, the status notification — never from inside setStatus().
//  3. A finish handler set in the same main-thread turn as start() is never missed.
//
// Thread rules: make, start(), setStatus() and the handler on the main thread; status(),
// currentProgress() and waitUntilFinished() from any thread (waitUntilFinished() not on the
// operation's thread). Destroying the process waits for its operation to end; cancel the
// operation first to make that quick.
//
// Failures: none. A failed build is the status `failed` with the error in error().
#pragma once

#include "app/build/build_delegate.h"
#include "app/build/build_installer_operation.h"
#include "app/build/build_log.h"
#include "app/build/build_process_status.h"
#include "app/build/build_steps.h"
#include "app/build/command_line_build_params.h"
#include "app/model/pkg_installer.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ov {
class SerialQueue;
}

namespace cw {

// What the progress views show: a snapshot made fresh for every query.
struct BuildProcessProgress {
    BuildProcessStatus status = BuildProcessStatus::initial;
    std::string progressStatus;
    std::int64_t progressValue = 0;
    // With a value of 0, a maximum of 0 means that no measurable progress is known.
    std::int64_t progressMaxValue = 0;
};

// Shows the end of a build to the user. The engine posts nothing by itself; the application
// installs the desktop one.
class BuildUserNotifier {
public:
    virtual ~BuildUserNotifier() = default;
    // Main thread. Must not throw; a notification that cannot be shown is dropped.
    virtual void postUserNotification(const std::string& title, const std::string& body) = 0;
};

class BuildProcess : public BuildDelegate, public std::enable_shared_from_this<BuildProcess> {
public:
    using Clock = std::chrono::system_clock;
    using FinishHandler = std::function<void(BuildProcess&)>;

    static constexpr const char* BuildProcessStatusDidChange =
        "com.orvanegroup.cratewright.BuildProcessStatusDidChange";

    // Main thread. A process for a copy of `installer` that keeps the original's uid, so that
    // everything named after the uid is the same on every build of a document. Starts nothing.
    [[nodiscard]] static std::shared_ptr<BuildProcess> make(const PkgInstaller& installer,
                                                            std::filesystem::path destinationURL);
    ~BuildProcess() override;
    BuildProcess(const BuildProcess&) = delete;
    BuildProcess& operator=(const BuildProcess&) = delete;

    // Main thread, once. Makes the operation, sets the status `building` and queues the
    // operation on the process's own worker thread.
    void start();

    [[nodiscard]] BuildProcessStatus status() const;
    [[nodiscard]] BuildProcessProgress currentProgress() const;
    // Main thread. Stores the status, then writes the result for a final one and queues the
    // handler and the notification (see the guarantees).
    void setStatus(BuildProcessStatus status);

    [[nodiscard]] Clock::time_point buildStartTime() const { return m_buildStartTime; }
    [[nodiscard]] std::optional<Clock::time_point> buildFinishTime() const;
    [[nodiscard]] const PkgInstaller& installer() const { return *m_installer; }
    [[nodiscard]] const std::filesystem::path& destinationURL() const { return m_destinationURL; }
    [[nodiscard]] BuildLog& buildLog() const { return *m_buildLog; }
    // The error a failed build reported; null otherwise.
    [[nodiscard]] std::exception_ptr error() const;

    // Set by the owner on the main thread; called once, on the main thread, after a final status.
    void setProcessDidFinishHandler(FinishHandler handler);

    // The project document the installer was read from, when known; the build refuses it as the
    // destination. Set before start().
    void setDocumentURL(std::filesystem::path documentURL) {
        m_documentURL = std::move(documentURL);
    }

    // The tool's overrides; set before start().
    [[nodiscard]] CommandLineBuildParams& cmdLineParams() { return m_cmdLineParams; }

    // The operation, once started. Owners cancel a build with buildOperation()->cancel().
    [[nodiscard]] std::shared_ptr<BuildInstallerOperation> buildOperation() const;

    // Blocks until the operation has ended, its working tree removed (at once when not started).
    void waitUntilFinished();

    // The steps the operation runs after staging; BuildSteps::standard() unless replaced before
    // start().
    void setSteps(BuildSteps steps) { m_steps = std::move(steps); }

    // BuildDelegate, main thread.
    void buildStatusDidChange(BuildProcessStatus status) override;
    void buildDidFail(std::exception_ptr error) override;

    // Process-wide, set once at start-up on the main thread by the application or the tool:
    // who shows the end of a build to the user (default: nobody), and what counts a package
    // built (default: nothing).
    static void setUserNotifier(std::shared_ptr<BuildUserNotifier> notifier);
    static void setPackageBuiltRecorder(std::function<void()> recorder);

private:
    BuildProcess(std::shared_ptr<PkgInstaller> installer, std::filesystem::path destinationURL);

    void writeResult(BuildProcessStatus status);
    void postUserNotification(const std::string& title, const std::string& body);

    Clock::time_point m_buildStartTime;
    std::optional<Clock::time_point> m_buildFinishTime;
    std::shared_ptr<PkgInstaller> m_installer;
    std::filesystem::path m_destinationURL;
    std::optional<std::filesystem::path> m_documentURL;
    FinishHandler m_processDidFinishHandler;
    std::shared_ptr<BuildLog> m_buildLog;
    CommandLineBuildParams m_cmdLineParams;
    BuildSteps m_steps;
    std::unique_ptr<ov::SerialQueue> m_operationQueue;
    std::shared_ptr<BuildInstallerOperation> m_buildOperation;
    std::exception_ptr m_error;

    mutable std::mutex m_lock;
    BuildProcessStatus m_status = BuildProcessStatus::initial;
};

// A moment as the build log and every other date the application shows it, in local time
// ("Dec 17, 2026 at 3:25:18 AM"), so the log and the windows agree. Any thread.
[[nodiscard]] std::string formattedDateTime(std::chrono::system_clock::time_point time);

} // namespace cw
