/*
 * Runs a window's build from the save panel to the finished package and answers whether one is in
 * progress. The path is build(), which settles the document and picks a destination, then
 * startBuild(), which creates the process, publishes it through setBuildProcess() and starts it.
 * The shared process pointer is the state that the queries, the stop methods and the change
 * signal's listeners work from. Callbacks that may run later hold the session weakly, since the
 * window can close before they fire.
 */
#include "app/shell/pi_doc_build_session.h"

#include "app/build/build_process.h"
#include "app/document/pi_doc_window_commands.h"
#include "app/document/pi_document.h"
#include "app/shell/build_progress_panel.h"
#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

namespace cw {

PIDocBuildSession::PIDocBuildSession(PIDocWindowCommands& commands, QWidget& window,
                                     std::function<void()> showBuildLog)
    : m_commands(commands), m_window(window), m_showBuildLog(std::move(showBuildLog)) {
    OV_ASSERT_MAIN_THREAD();
}

PIDocBuildSession::~PIDocBuildSession() {
    // The process waits for its operation when it goes.
    if (isBuilding())
        stopBuildAndWait();
}

void PIDocBuildSession::setBuildProcess(std::shared_ptr<BuildProcess> buildProcess) {
    OV_ASSERT_MAIN_THREAD();
    // Stored before the signal goes out, so a listener that asks the session for its build gets
    // the new one.
    m_buildProcess = std::move(buildProcess);
    emit buildProcessChanged();
}

void PIDocBuildSession::build() {
    OV_ASSERT_MAIN_THREAD();
    PIDocument& document = m_commands.document();
    // Comes before the save check, so that text still being edited counts as part of the document
    // to save.
    document.endEditingInAllWindows();
    if (!m_commands.ensureDocumentIsSaved())
        return;
    const PkgInstaller& installer = document.installer();
    ov::SavePanelOptions options;
    options.title = tr("Build");
    options.fileName = QString::fromStdString(installer.name()) + QStringLiteral(".pkg");
    // With a last destination of /out/Demo.pkg the panel opens in /out; without one the directory
    // is left unset.
    if (installer.suggestedFilePath)
        options.directory = QString::fromStdString(
            std::filesystem::path(*installer.suggestedFilePath).parent_path().string());
    options.nameFilters = {tr("Installer Packages (*.pkg)")};
    options.defaultSuffix = QStringLiteral("pkg");
    QPointer<PIDocBuildSession> weakSelf(this);
    ov::Dialogs::shared().runSavePanel(
        &m_window, options, [weakSelf](const std::optional<QString>& path) {
            // A panel closed without a choice gives no path: nothing is built and the remembered
            // destination stays as it was.
            if (!weakSelf || !path)
                return;
            const std::filesystem::path destination = path->toStdString();
            // The last destination is remembered without an undo step or an edit mark.
            weakSelf->m_commands.document().installer().suggestedFilePath = destination.string();
            weakSelf->startBuild(destination);
        });
}

std::shared_ptr<BuildProcess>
PIDocBuildSession::startBuild(const std::filesystem::path& destination) {
    OV_ASSERT_MAIN_THREAD();
    PIDocument& document = m_commands.document();
    std::shared_ptr<BuildProcess> process = BuildProcess::make(document.installer(), destination);
    // The window shows the log; the terminal that started the application does not need it.
    process->buildLog().setOutputToConsole(false);
    // The build refuses to write its package over the project itself.
    if (document.filePath())
        process->setDocumentURL(*document.filePath());
    // Published before the sheet opens and before the process starts, so listeners are already
    // attached to this build when it begins to run.
    setBuildProcess(process);

    auto* panel = new BuildProgressPanel(&m_window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The panel deletes itself on close, and the guarded pointer then turns null by itself.
    m_buildProgressPanel = panel;
    panel->beginSheet(process, [](int) {});

    process->start();
    process->setProcessDidFinishHandler([](BuildProcess& finished) {
        if (finished.status() == BuildProcessStatus::done)
            ov::Workspace::shared().revealFile(
                QString::fromStdString(finished.destinationURL().string()));
    });
    QPointer<PIDocBuildSession> weakSelf(this);
    // The caller gets the process back before this runs. The session may be gone by then, and the
    // callback may be empty, so both are checked.
    ov::MainQueue::postAfter(std::chrono::milliseconds(100), [weakSelf] {
        if (weakSelf && weakSelf->m_showBuildLog)
            weakSelf->m_showBuildLog();
    });
    return process;
}

BuildProgressPanel* PIDocBuildSession::buildProgressPanel() const {
    OV_ASSERT_MAIN_THREAD();
    // The pointer is held as a plain QWidget because the header just forward-declares the panel
    // class; the cast restores the type and gives null once the sheet is gone.
    return qobject_cast<BuildProgressPanel*>(m_buildProgressPanel.data());
}

bool PIDocBuildSession::isBuilding() const {
    OV_ASSERT_MAIN_THREAD();
    // A process without an operation counts as not building. confirmStoppingBuilds() relies on
    // this when it uses buildOperation() without a null check of its own.
    return m_buildProcess && m_buildProcess->buildOperation() && !isFinal(m_buildProcess->status());
}

void PIDocBuildSession::confirmStoppingBuilds(const std::vector<PIDocBuildSession*>& sessions,
                                              QWidget* parent, std::function<void(bool)> done) {
    OV_ASSERT_MAIN_THREAD();
    // Guarded pointers, because a session can be destroyed while the alert is up. Given one null
    // entry, one idle session, one already cancelled build and one running build, the list holds
    // just the last, and the alert uses the singular text.
    std::vector<QPointer<PIDocBuildSession>> building;
    for (PIDocBuildSession* session : sessions) {
        // A build the user already agreed to stop (its end reaches the window a moment later)
        // is not asked about again.
        if (session && session->isBuilding() &&
            !session->m_buildProcess->buildOperation()->isCancelled())
            building.emplace_back(session);
    }
    if (building.empty()) {
        // Here the callback runs before this method returns; with a build to ask about, it runs
        // from the alert's answer.
        done(true);
        return;
    }
    ov::Alert alert;
    alert.style = ov::AlertStyle::warning;
    alert.text = building.size() == 1 ? tr("A build is still running.")
                                      : tr("%n builds are still running.", nullptr,
                                           static_cast<int>(building.size()));
    alert.informativeText = tr("Closing stops the build; its package is not made.");
    alert.buttons = {tr("Stop Build"), tr("Cancel")};
    ov::Dialogs::shared().runAlert(
        parent, alert, [building = std::move(building), done = std::move(done)](int button) {
            // The number is the position in alert.buttons: 0 is "Stop Build", and any other answer
            // leaves the builds running.
            if (button != 0) {
                done(false);
                return;
            }
            for (const QPointer<PIDocBuildSession>& session : building) {
                if (session)
                    session->stopBuildAndWait();
            }
            done(true);
        });
}

void PIDocBuildSession::stopBuildAndWait() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_buildProcess)
        return;
    // Cancelling comes first, as the wait below would otherwise last for the rest of the build.
    // The wait blocks the GUI thread.
    if (const std::shared_ptr<BuildInstallerOperation> operation = m_buildProcess->buildOperation())
        operation->cancel();
    m_buildProcess->waitUntilFinished();
}

bool PIDocBuildSession::hasBuiltPackage() const {
    OV_ASSERT_MAIN_THREAD();
    // Still true after the build ends, until another process replaces it; a cancelled or failed
    // build does not reach this status.
    return m_buildProcess && m_buildProcess->status() == BuildProcessStatus::done;
}

void PIDocBuildSession::revealBuiltPackage() const {
    OV_ASSERT_MAIN_THREAD();
    if (m_buildProcess)
        ov::Workspace::shared().revealFile(
            QString::fromStdString(m_buildProcess->destinationURL().string()));
}

} // namespace cw
