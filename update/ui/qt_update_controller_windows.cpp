/*
 * Gives the update controller its windows on the main thread: the panel for a check in progress,
 * alerts, the panel with the available updates, and posts. The checking panel is made once and
 * kept, the update panel exists only while shown, and posts use a shared window or, at quit, one
 * of their own. Some calls block in a modal loop and return its answer, while alerts report
 * through a callback.
 */
#include "update/ui/qt_update_controller_windows.h"

#include "appkit/dialogs.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "logging/ov_log.h"
#include "update/update.h"
#include "update/update_host.h"

namespace ov {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QtUpdateControllerWindows::QtUpdateControllerWindows(const QString& applicationName)
    : m_applicationName(applicationName) {}

QtUpdateControllerWindows::~QtUpdateControllerWindows() {
    OV_ASSERT_MAIN_THREAD();
    // The panel is created without a parent, so one that is still open has to be freed here. With
    // none open this deletes null, which does nothing.
    delete m_updatePanel;
}

// Creates the panel if needed, so code that only asks about it or closes it tests the pointer
// instead of calling this.
OVUpdateCheckingPanel& QtUpdateControllerWindows::checkingPanel() {
    // Made on first use: most runs never check by hand, and start-up need not build it.
    if (!m_checkingPanel)
        m_checkingPanel = std::make_unique<OVUpdateCheckingPanel>(m_applicationName);
    return *m_checkingPanel;
}

int QtUpdateControllerWindows::runCheckingPanel() {
    OV_ASSERT_MAIN_THREAD();
    // Blocks until the panel ends and returns one of its codes. The other methods here are meant
    // to be called from within that loop.
    return checkingPanel().runModal();
}

bool QtUpdateControllerWindows::isCheckingPanelVisible() const {
    OV_ASSERT_MAIN_THREAD();
    // Goes by the modal loop, not by the widget's visibility: a panel kept from an earlier check
    // does not count.
    return m_checkingPanel && m_checkingPanel->isRunning();
}

void QtUpdateControllerWindows::closeCheckingPanel() {
    OV_ASSERT_MAIN_THREAD();
    if (m_checkingPanel)
        m_checkingPanel->closePanel();
}

void QtUpdateControllerWindows::showUpToDateInCheckingPanel() {
    OV_ASSERT_MAIN_THREAD();
    // Unlike closing, this makes the panel when there is none yet.
    checkingPanel().showUpToDate();
}

void QtUpdateControllerWindows::showAlert(const std::string& message,
                                          const std::string& informativeText) {
    OV_ASSERT_MAIN_THREAD();
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.text = q(message);
    alert.informativeText = q(informativeText);
    Dialogs::shared().runAlert(nullptr, alert, [](int) {});
}

void QtUpdateControllerWindows::presentError(const OVError& error, bool offerSupportEmail) {
    OV_ASSERT_MAIN_THREAD();
    // The parts are joined by blank lines: reason "A" and suggestion "B" give "A", an empty line,
    // then "B". With no reason the suggestion starts the text without a gap.
    QString details = q(error.failureReason());
    if (!error.recoverySuggestion().empty())
        details += (details.isEmpty() ? "" : "\n\n") + q(error.recoverySuggestion());
    if (offerSupportEmail)
        details += "\n\n" + q(localized("If the problem persists, contact support.", "update"));
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.text = q(error.description());
    alert.informativeText = details;
    Dialogs::shared().runAlert(nullptr, alert, [](int) {});
}

void QtUpdateControllerWindows::showUpdatePanel(
    const std::shared_ptr<OVUpdateTrack>& releaseTrack,
    const std::shared_ptr<OVUpdateTrack>& prereleaseTrack,
    const std::shared_ptr<OVUpdate>& recommended, bool runningVersionIsRelease) {
    OV_ASSERT_MAIN_THREAD();
    // One panel at a time: a second call brings the open one to the front and ignores the tracks
    // and recommendation it was given.
    if (m_updatePanel) {
        m_updatePanel->raise();
        m_updatePanel->activateWindow();
        return;
    }
    // Shown without blocking. Its closing callback uses deleteLater() because it is called while
    // the panel's own code may still be running. The check above and the destructor rely on
    // m_updatePanel becoming null once the panel is gone.
    auto* panel = new OVUpdatePanel;
    m_updatePanel = panel;
    panel->setAllowsDownloadingInBackground(true);
    panel->showReleaseTrack(releaseTrack, localized("Release", "update"), prereleaseTrack,
                            localized("Pre-Release", "update"), true, false, recommended,
                            runningVersionIsRelease);
    // The panel exists only while shown.
    panel->showWindow([panel](int) { panel->deleteLater(); });
}

int QtUpdateControllerWindows::showPosts(const OVUpdatePostList& posts, bool atQuit) {
    OV_ASSERT_MAIN_THREAD();
    // At quit a separate window is used, so setting its posts leaves those of the shared window
    // alone.
    OVUpdatePostWindowController* window = &OVUpdatePostWindowController::sharedInstance();
    if (atQuit) {
        if (!m_postWindowAtQuit)
            m_postWindowAtQuit = std::make_unique<OVUpdatePostWindowController>();
        window = m_postWindowAtQuit.get();
    }
    window->setPosts(posts);
    return window->showWindowModally(atQuit);
}

void QtUpdateControllerWindows::confirmMoveFromReadOnlyVolume(
    const std::string& message, const std::string& informativeText,
    std::function<void(bool move)> answered) {
    OV_ASSERT_MAIN_THREAD();
    Alert alert;
    alert.style = AlertStyle::critical;
    alert.text = q(message);
    alert.informativeText = q(informativeText);
    // The order matters: the callback below takes index 0 for the move, and any other answer for a
    // refusal.
    alert.buttons = {q(localized("Move to Applications Folder", "update")),
                     q(localized("Cancel", "update"))};
    // The lambda takes over `answered`, so the callback stays alive even if the answer comes after
    // this method has returned. An empty one is skipped.
    Dialogs::shared().runAlert(nullptr, alert, [answered = std::move(answered)](int button) {
        if (answered)
            answered(button == 0);
    });
}

} // namespace ov
