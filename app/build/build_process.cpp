/*
 * Runs one build on a private serial queue and keeps its status, error and finish time for readers
 * on other threads. start() makes the operation and queues it; the operation reports back through
 * the delegate methods on the main thread, and both lead to setStatus(). A final status there
 * writes the result into the log, then queues the finish handler and the status notification. The
 * fields read across threads are guarded by m_lock, and the hooks shared by all build processes by
 * g_hooksMutex.
 */
#include "app/build/build_process.h"

#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "foundation/serial_queue.h"
#include "foundation/standard_paths.h"

#include <ctime>

namespace cw {

namespace fs = std::filesystem;

namespace {

// The hooks are copied out under this mutex and called after it is released, so a hook may set a
// new one without deadlock.
std::mutex g_hooksMutex;
std::shared_ptr<BuildUserNotifier> g_userNotifier;
std::function<void()> g_packageBuiltRecorder;

} // namespace

std::string formattedDateTime(std::chrono::system_clock::time_point time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char month[16];
    std::strftime(month, sizeof month, "%b", &local);
    // Hours 0 and 12 both show as 12, and 13 shows as 1, so 00:05:09 reads 12:05:09 AM.
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[96];
    std::snprintf(text, sizeof text, "%s %d, %d at %d:%02d:%02d %s", month, local.tm_mday,
                  local.tm_year + 1900, hour, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::shared_ptr<BuildProcess> BuildProcess::make(const PkgInstaller& installer,
                                                 fs::path destinationURL) {
    std::shared_ptr<PkgInstaller> snapshot = installer.copy();
    // The copy draws a uid of its own; the build must use the document's, which names the
    // fallback package identifier and so must not change from one build to the next.
    snapshot->setUid(installer.uid());
    return std::shared_ptr<BuildProcess>(
        new BuildProcess(std::move(snapshot), std::move(destinationURL)));
}

BuildProcess::BuildProcess(std::shared_ptr<PkgInstaller> installer, fs::path destinationURL)
    : m_buildStartTime(Clock::now()), m_installer(std::move(installer)),
      m_destinationURL(std::move(destinationURL)), m_buildLog(std::make_shared<BuildLog>()),
      m_steps(BuildSteps::standard()),
      m_operationQueue(std::make_unique<ov::SerialQueue>("BuildProcess operation queue")) {}

// The weak pointer held by the operation has expired by now, so a report from a build that ends
// during this wait reaches no one.
BuildProcess::~BuildProcess() {
    // Joins the worker thread: the operation finishes (and removes its working tree) first.
    m_operationQueue.reset();
}

void BuildProcess::start() {
    OV_ASSERT_MAIN_THREAD();
    // Replaces the time set by the constructor; writeResult() logs this one.
    m_buildStartTime = Clock::now();
    // The operation gets only a weak pointer to this process, which itself owns the operation, so
    // the two do not keep each other alive.
    auto operation =
        BuildInstallerOperation::make(m_buildLog, m_installer, m_destinationURL, m_cmdLineParams,
                                      weak_from_this(), m_steps, ov::temporaryFolder());
    operation->setDocumentURL(m_documentURL);
    {
        std::lock_guard lock(m_lock);
        // Must be stored before the status becomes building, because currentProgress() then
        // dereferences it.
        m_buildOperation = operation;
    }
    setStatus(BuildProcessStatus::building);
    m_operationQueue->async([operation] { operation->run(); });
}

BuildProcessStatus BuildProcess::status() const {
    std::lock_guard lock(m_lock);
    return m_status;
}

std::optional<BuildProcess::Clock::time_point> BuildProcess::buildFinishTime() const {
    std::lock_guard lock(m_lock);
    return m_buildFinishTime;
}

std::exception_ptr BuildProcess::error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

std::shared_ptr<BuildInstallerOperation> BuildProcess::buildOperation() const {
    std::lock_guard lock(m_lock);
    return m_buildOperation;
}

// No lock is needed: the handler is set and called on the main thread only.
void BuildProcess::setProcessDidFinishHandler(FinishHandler handler) {
    OV_ASSERT_MAIN_THREAD();
    m_processDidFinishHandler = std::move(handler);
}

BuildProcessProgress BuildProcess::currentProgress() const {
    std::lock_guard lock(m_lock);
    BuildProcessProgress progress;
    progress.status = m_status;
    switch (m_status) {
    case BuildProcessStatus::initial:
        progress.progressStatus = ov::localized("Waiting to Start", "Build progress status");
        break;
    case BuildProcessStatus::building:
        progress.progressStatus = m_buildOperation->status();
        progress.progressValue = m_buildOperation->progress();
        // The steps that really run, so that the value never passes the maximum.
        progress.progressMaxValue = m_buildOperation->expectedProgress();
        break;
    // Only the text is set, so value and maximum keep the defaults of BuildProcessProgress.
    case BuildProcessStatus::waitingForAppleToNotarize:
        progress.progressStatus = m_buildOperation->status();
        break;
    case BuildProcessStatus::done:
        progress.progressStatus = ov::localized("Succeeded", "Build progress status");
        progress.progressValue = progress.progressMaxValue = 1;
        break;
    case BuildProcessStatus::failed:
        progress.progressStatus = ov::localized("Failed", "Build progress status");
        progress.progressValue = progress.progressMaxValue = 1;
        break;
    case BuildProcessStatus::cancelled:
        progress.progressStatus = ov::localized("Cancelled", "Build progress status");
        progress.progressValue = progress.progressMaxValue = 1;
        break;
    }
    return progress;
}

void BuildProcess::setStatus(BuildProcessStatus status) {
    OV_ASSERT_MAIN_THREAD();
    {
        std::lock_guard lock(m_lock);
        m_status = status;
        // Set under the same lock as the status, so a reader that sees a final status also finds a
        // finish time.
        if (isFinal(status)) {
            m_buildFinishTime = Clock::now();
        }
    }
    // Holds the process alive until the queued functions have run, even if its owner lets go of
    // it.
    auto self = shared_from_this();
    if (isFinal(status)) {
        // Done before the handler is queued, so the handler finds the log complete with its
        // result.
        writeResult(status);
        bool counts = status == BuildProcessStatus::done;
        ov::MainQueue::post([self, counts] {
            if (counts) {
                std::function<void()> recorder;
                {
                    std::lock_guard lock(g_hooksMutex);
                    recorder = g_packageBuiltRecorder;
                }
                if (recorder) {
                    recorder();
                }
            }
            if (self->m_processDidFinishHandler) {
                self->m_processDidFinishHandler(*self);
            }
        });
    }
    ov::MainQueue::post([self] {
        ov::NotificationCenter::defaultCenter().post(BuildProcessStatusDidChange, self.get());
    });
}

void BuildProcess::writeResult(BuildProcessStatus status) {
    // The log's heading uses the installer's name, the notifications the destination's file name:
    // for Demo built to /tmp/out.pkg, they show Demo.pkg and out.pkg.
    const std::string fileName = m_destinationURL.filename().string();
    BuildLog& log = *m_buildLog;
    if (status == BuildProcessStatus::done) {
        log.logSection("Build Result: " + m_installer->name() + ".pkg");
        log.appendLine(formattedDateTime(m_buildStartTime), false);
        log.appendLine(m_destinationURL.string(), false);
        log.logNotice("Build Succeeded");
        postUserNotification(ov::localized("Build Succeeded", "Build notification title"),
                             "Finished building " + fileName);
        return;
    }
    log.logSection("Build Result");
    if (status == BuildProcessStatus::failed) {
        log.logNotice("Build Failed");
        postUserNotification(ov::localized("Build Failed", "Build notification title"),
                             "Failed to build " + fileName);
    } else {
        log.logNotice("Build Cancelled");
        postUserNotification(ov::localized("Build Cancelled", "Build notification title"),
                             "Stopped building " + fileName);
    }
}

void BuildProcess::postUserNotification(const std::string& title, const std::string& body) {
    std::shared_ptr<BuildUserNotifier> notifier;
    {
        std::lock_guard lock(g_hooksMutex);
        // The shared pointer taken here keeps the notifier alive through the call even if
        // setUserNotifier() replaces it meanwhile.
        notifier = g_userNotifier;
    }
    if (notifier) {
        notifier->postUserNotification(title, body);
    }
}

// The empty task on the serial queue returns only after the operation queued before it has run,
// clean-up included. The outcome may then still be waiting in the main queue, so status() need not
// be final yet.
void BuildProcess::waitUntilFinished() {
    m_operationQueue->sync([] {});
}

void BuildProcess::buildStatusDidChange(BuildProcessStatus status) {
    setStatus(status);
}

void BuildProcess::buildDidFail(std::exception_ptr error) {
    OV_ASSERT_MAIN_THREAD();
    {
        std::lock_guard lock(m_lock);
        // Stored before the status changes, so a reader that sees failed also finds the error.
        m_error = std::move(error);
    }
    setStatus(BuildProcessStatus::failed);
}

void BuildProcess::setUserNotifier(std::shared_ptr<BuildUserNotifier> notifier) {
    std::lock_guard lock(g_hooksMutex);
    g_userNotifier = std::move(notifier);
}

void BuildProcess::setPackageBuiltRecorder(std::function<void()> recorder) {
    std::lock_guard lock(g_hooksMutex);
    g_packageBuiltRecorder = std::move(recorder);
}

} // namespace cw
