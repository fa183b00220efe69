#include "app/shell/pi_doc_window_controller.h"

#include "app/build/build_process.h"
#include "app/document/pi_document.h"
#include "app/panes/component/pi_doc_component_file_list_view_controller.h"
#include "app/panes/component/pi_doc_component_settings_view_controller.h"
#include "app/panes/installer/pi_doc_content_file_view_controller.h"
#include "app/panes/installer/pi_doc_installer_choices_view_controller.h"
#include "app/panes/installer/pi_doc_installer_script_view_controller.h"
#include "app/panes/installer/pi_doc_installer_settings_view_controller.h"
#include "app/panes/installer/pi_doc_window_settings_view_controller.h"
#include "app/shell/application_actions.h"
#include "app/shell/build_progress_panel.h"
#include "app/shell/pi_doc_build_log_view_controller.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "app/shell/pi_doc_split_view_controller.h"
#include "app/shell/pi_doc_toolbar_controller.h"
#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "foundation/undo_manager.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>

namespace cw {

using Slot = PIDocMainContainerViewController::Slot;
using ContentID = LocalizedContentFileIdentifier;

PIDocWindowController::PIDocWindowController(PIDocument* document)
    : DocumentWindow(document), m_document(document),
      m_mainSplitViewController(new PIDocSplitViewController),
      m_mainSidebarViewController(new PIDocMainSidebarViewController),
      m_mainContainerViewController(new PIDocMainContainerViewController) {
    // The desktop finds the document window by its role.
    setWindowRole(QStringLiteral("PIDocWindow"));
    setObjectName(QStringLiteral("PIDocWindow"));

    // The panes, in the container's order.
    m_packageSettingsViewController = new PIDocComponentSettingsViewController;
    m_fileListViewController = new PIDocComponentFileListViewController;
    const std::pair<Slot, PIDocViewController*> panes[] = {
        {Slot::installerSettings, new PIDocInstallerSettingsViewController},
        {Slot::buildLog, new PIDocBuildLogViewController},
        {Slot::installerChoices, new PIDocInstallerChoicesViewController},
        {Slot::installerScript, new PIDocInstallerScriptViewController},
        {Slot::packageSettings, m_packageSettingsViewController},
        {Slot::fileList, m_fileListViewController},
        {Slot::windowSettings, new PIDocWindowSettingsViewController},
        {Slot::contentWelcome, new PIDocContentFileViewController(ContentID::welcome)},
        {Slot::contentReadMe, new PIDocContentFileViewController(ContentID::readme)},
        {Slot::contentLicense, new PIDocContentFileViewController(ContentID::license)},
        {Slot::contentSummary, new PIDocContentFileViewController(ContentID::conclusion)},
    };
    m_mainSidebarViewController->setDocWindowController(this);
    for (const auto& [slot, pane] : panes)
        pane->setDocWindowController(this);
    for (const auto& [slot, pane] : panes)
        m_mainContainerViewController->setPane(slot, pane);

    PIDocSplitViewController* split = m_mainSplitViewController;
    m_mainSidebarViewController->setMinimumWidth(kSidebarMinimumWidth);
    m_mainSidebarViewController->setMaximumWidth(kSidebarMaximumWidth);
    split->addWidget(m_mainSidebarViewController);
    split->addWidget(m_mainContainerViewController);
    // Resizing the window changes the pane side; the sidebar keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    setCentralWidget(split);
    installApplicationActions(this, document);
    setMinimumSize(720, 420);
    resize(1120, 700);
    split->setSizes({kSidebarMinimumWidth, width() - kSidebarMinimumWidth});

    m_toolbarController = std::make_unique<PIDocToolbarController>(this);

    // Before Help, which stays last.
    auto* project = new QMenu(tr("&Project"), menuBar());
    project->setObjectName(QStringLiteral("projectMenu"));
    const QList<QAction*> menus = menuBar()->actions();
    menuBar()->insertMenu(menus.isEmpty() ? nullptr : menus.back(), project);
    project->addAction(tr("Build\u2026"), QKeySequence(Qt::CTRL | Qt::Key_B), this,
                       [this] { build(); });
    project->addSeparator();
    project->addAction(tr("Change All Paths to Absolute"), this,
                       [this] { changeAllFileReferences(true); });
    project->addAction(tr("Change All Paths to Relative"), this,
                       [this] { changeAllFileReferences(false); });

    // Every edit of the component list or a payload, undo and redo included, reaches the sidebar
    // at once. A component's settings reach it through the model's own notice, later: a
    // refresh in the middle of a pane's edit would move the selection under it.
    QPointer<PIDocWindowController> weakSelf(this);
    m_editObservation = ov::NotificationCenter::defaultCenter().addObserver(
        InstallerEditor::DidEdit(), nullptr, std::nullopt,
        [weakSelf](const ov::Notification& notification) {
            if (!weakSelf || notification.object != &weakSelf->m_document->installer())
                return;
            if (InstallerChange::fromNotification(notification).kind !=
                InstallerChange::Kind::component)
                weakSelf->m_mainSidebarViewController->refresh();
        });
}

PIDocWindowController::~PIDocWindowController() {
    // A build still running is cancelled; the process waits for its operation when it goes.
    if (isBuilding())
        stopBuildAndWait();
    // The toolbar's items go with the window; its controller goes first.
    m_toolbarController.reset();
}

void PIDocWindowController::build() {
    m_document->endEditingInAllWindows();
    if (!ensureDocumentIsSaved())
        return;
    const PkgInstaller& installer = m_document->installer();
    ov::SavePanelOptions options;
    options.title = tr("Build");
    options.fileName = QString::fromStdString(installer.name()) + QStringLiteral(".pkg");
    if (installer.suggestedFilePath)
        options.directory = QString::fromStdString(
            std::filesystem::path(*installer.suggestedFilePath).parent_path().string());
    options.nameFilters = {tr("Installer Packages (*.pkg)")};
    options.defaultSuffix = QStringLiteral("pkg");
    QPointer<PIDocWindowController> weakSelf(this);
    ov::Dialogs::shared().runSavePanel(
        this, options, [weakSelf](const std::optional<QString>& path) {
            if (!weakSelf || !path)
                return;
            const std::filesystem::path destination = path->toStdString();
            // The last destination is remembered without an undo step or an edit mark.
            weakSelf->m_document->installer().suggestedFilePath = destination.string();
            weakSelf->startBuild(destination);
        });
}

std::shared_ptr<BuildProcess>
PIDocWindowController::startBuild(const std::filesystem::path& destination) {
    std::shared_ptr<BuildProcess> process =
        BuildProcess::make(m_document->installer(), destination);
    // The window shows the log; the terminal that started the application does not need it.
    process->buildLog().setOutputToConsole(false);
    // The build refuses to write its package over the project itself.
    if (m_document->filePath())
        process->setDocumentURL(*m_document->filePath());
    setBuildProcess(process);

    auto* panel = new BuildProgressPanel(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_buildProgressPanel = panel;
    panel->beginSheet(process, [](int) {});

    process->start();
    process->setProcessDidFinishHandler([](BuildProcess& finished) {
        if (finished.status() == BuildProcessStatus::done)
            ov::Workspace::shared().revealFile(
                QString::fromStdString(finished.destinationURL().string()));
    });
    QPointer<PIDocWindowController> weakSelf(this);
    ov::MainQueue::postAfter(std::chrono::milliseconds(100), [weakSelf] {
        if (weakSelf)
            weakSelf->switchToBuildLog();
    });
    return process;
}

BuildProgressPanel* PIDocWindowController::buildProgressPanel() const {
    return qobject_cast<BuildProgressPanel*>(m_buildProgressPanel.data());
}

bool PIDocWindowController::isBuilding() const {
    return m_buildProcess && m_buildProcess->buildOperation() && !isFinal(m_buildProcess->status());
}

void PIDocWindowController::confirmStoppingBuild(std::function<void(bool stopped)> done) {
    confirmStoppingBuilds({this}, this, std::move(done));
}

void PIDocWindowController::confirmStoppingBuilds(
    const std::vector<PIDocWindowController*>& windows, QWidget* parent,
    std::function<void(bool)> done) {
    std::vector<QPointer<PIDocWindowController>> building;
    for (PIDocWindowController* window : windows) {
        if (window && window->isBuilding())
            building.emplace_back(window);
    }
    if (building.empty()) {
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
            if (button != 0) {
                done(false);
                return;
            }
            for (const QPointer<PIDocWindowController>& window : building) {
                if (window)
                    window->stopBuildAndWait();
            }
            done(true);
        });
}

void PIDocWindowController::stopBuildAndWait() {
    if (!m_buildProcess)
        return;
    if (const std::shared_ptr<BuildInstallerOperation> operation = m_buildProcess->buildOperation())
        operation->cancel();
    m_buildProcess->waitUntilFinished();
}

ov::UndoManager& PIDocWindowController::undoManager() const {
    return m_document->undoManager();
}

void PIDocWindowController::setBuildProcess(std::shared_ptr<BuildProcess> buildProcess) {
    m_buildProcess = std::move(buildProcess);
    emit buildProcessChanged();
}

void PIDocWindowController::replaceComponents(std::vector<PkgComponent> components) {
    // The editor's notice refreshes the sidebar.
    m_document->editor().replaceComponents(std::move(components), {});
}

void PIDocWindowController::replaceInstaller(std::unique_ptr<PkgInstaller> installer) {
    std::shared_ptr<PkgInstaller> previous = m_document->installer().copy();
    previous->setUid(m_document->installer().uid());
    QPointer<PIDocWindowController> weakSelf(this);
    undoManager().registerUndo(this, [weakSelf, previous] {
        if (!weakSelf)
            return;
        std::unique_ptr<PkgInstaller> restored = previous->copy();
        restored->setUid(previous->uid());
        weakSelf->replaceInstaller(std::move(restored));
    });
    m_document->setInstaller(std::move(installer));
    m_mainSidebarViewController->refresh();
    if (PIDocViewController* front = m_mainContainerViewController->selectedPane())
        front->refresh();
}

void PIDocWindowController::changeAllFileReferences(bool toAbsolute) {
    if (!m_document->documentFolderURL()) {
        ov::Alert alert;
        alert.style = ov::AlertStyle::warning;
        alert.text = tr("Save the document first.");
        alert.informativeText = tr("File reference paths can't be changed without having the "
                                   "saved document's file path available.");
        ov::Dialogs::shared().runAlert(nullptr, alert, [](int) {});
        return;
    }
    std::unique_ptr<PkgInstaller> converted = m_document->installer().copy();
    converted->setUid(m_document->installer().uid());
    converted->forEachFileReference(
        [toAbsolute](PkgFileReference& reference) { reference.convert(toAbsolute); });
    replaceInstaller(std::move(converted));
}

PIDocViewController* PIDocWindowController::pane(Slot slot) const {
    return m_mainContainerViewController->pane(slot);
}

bool PIDocWindowController::ensureDocumentIsSaved() {
    // A saved document with no edits is already what its file holds: writing it again (seconds
    // for a large project) would change nothing.
    if (!m_document->filePath() || m_document->isDocumentEdited())
        m_document->saveDocument();
    return m_document->filePath() && !m_document->isDocumentEdited();
}

void PIDocWindowController::ensureDocumentDidSave() {
    const bool saved = m_document->filePath() && !m_document->isDocumentEdited();
    // Cleared before it runs, so a handler that starts another save cannot be run twice.
    std::function<void(bool)> handler = std::move(ensureDocumentIsSavedCompletionHandler);
    ensureDocumentIsSavedCompletionHandler = nullptr;
    if (handler)
        handler(saved);
}

void PIDocWindowController::switchTo(Slot slot) {
    m_mainContainerViewController->selectPane(pane(slot));
}

void PIDocWindowController::switchToInstallerSettings() {
    switchTo(Slot::installerSettings);
}

void PIDocWindowController::switchToBuildLog() {
    switchTo(Slot::buildLog);
    m_mainSidebarViewController->selectBuildLog();
}

void PIDocWindowController::switchToInstallerChoices() {
    switchTo(Slot::installerChoices);
}

void PIDocWindowController::switchToInstallerScript() {
    switchTo(Slot::installerScript);
}

void PIDocWindowController::switchToPackageSettings() {
    switchTo(Slot::packageSettings);
}

void PIDocWindowController::switchToFileList() {
    switchTo(Slot::fileList);
}

void PIDocWindowController::switchToWindowSettings() {
    switchTo(Slot::windowSettings);
}

void PIDocWindowController::switchToIntroduction() {
    switchTo(Slot::contentWelcome);
}

void PIDocWindowController::switchToReadMe() {
    switchTo(Slot::contentReadMe);
}

void PIDocWindowController::switchToLicense() {
    switchTo(Slot::contentLicense);
}

void PIDocWindowController::switchToSummary() {
    switchTo(Slot::contentSummary);
}

PIDocWindowController* docWindowControllerOf(const PIDocViewController& view) {
    return static_cast<PIDocWindowController*>(view.docWindowController());
}

void installProjectDocumentWindows() {
    PIDocWindowCommands::setWindowMaker(
        [](PIDocument& document) -> QWidget* { return new PIDocWindowController(&document); });
}

namespace {
// Any program that links the window composition gets its windows, tests included.
[[maybe_unused]] const bool kWindowsInstalled = (installProjectDocumentWindows(), true);
} // namespace

} // namespace cw
