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
    OV_ASSERT_MAIN_THREAD();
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

    installViewAndProjectMenus();
}

void PIDocWindowController::installViewAndProjectMenus() {
    // Both before Help, which stays last.
    const QList<QAction*> menus = menuBar()->actions();
    QAction* help = menus.isEmpty() ? nullptr : menus.back();

    // The panes in the sidebar's order, each with a key: Ctrl+1 to Ctrl+9, Ctrl+0, Ctrl+Shift+1.
    auto* view = new QMenu(tr("&View"), menuBar());
    view->setObjectName(QStringLiteral("viewMenu"));
    menuBar()->insertMenu(help, view);
    struct PaneSwitch {
        const char* title;
        void (PIDocWindowController::*action)();
        QKeySequence key;
    };
    const PaneSwitch switches[] = {
        {QT_TR_NOOP("&Installer Settings"), &PIDocWindowController::switchToInstallerSettings,
         QKeySequence(Qt::CTRL | Qt::Key_1)},
        {QT_TR_NOOP("Build &Log"), &PIDocWindowController::switchToBuildLog,
         QKeySequence(Qt::CTRL | Qt::Key_2)},
        {QT_TR_NOOP("&Choices"), &PIDocWindowController::switchToInstallerChoices,
         QKeySequence(Qt::CTRL | Qt::Key_3)},
        {QT_TR_NOOP("&Scripting"), &PIDocWindowController::switchToInstallerScript,
         QKeySequence(Qt::CTRL | Qt::Key_4)},
        {QT_TR_NOOP("&Package Settings"), &PIDocWindowController::switchToPackageSettings,
         QKeySequence(Qt::CTRL | Qt::Key_5)},
        {QT_TR_NOOP("Package &Files"), &PIDocWindowController::switchToFileList,
         QKeySequence(Qt::CTRL | Qt::Key_6)},
        {QT_TR_NOOP("&Window"), &PIDocWindowController::switchToWindowSettings,
         QKeySequence(Qt::CTRL | Qt::Key_7)},
        {QT_TR_NOOP("I&ntroduction"), &PIDocWindowController::switchToIntroduction,
         QKeySequence(Qt::CTRL | Qt::Key_8)},
        {QT_TR_NOOP("&Read Me"), &PIDocWindowController::switchToReadMe,
         QKeySequence(Qt::CTRL | Qt::Key_9)},
        {QT_TR_NOOP("Lic&ense"), &PIDocWindowController::switchToLicense,
         QKeySequence(Qt::CTRL | Qt::Key_0)},
        {QT_TR_NOOP("C&onclusion"), &PIDocWindowController::switchToSummary,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1)},
    };
    for (const PaneSwitch& paneSwitch : switches)
        view->addAction(tr(paneSwitch.title), paneSwitch.key, this, paneSwitch.action);

    auto* project = new QMenu(tr("&Project"), menuBar());
    project->setObjectName(QStringLiteral("projectMenu"));
    menuBar()->insertMenu(help, project);
    project->addAction(tr("&Build\u2026"), QKeySequence(Qt::CTRL | Qt::Key_B), this,
                       [this] { build(); });
    QAction* reveal = project->addAction(tr("Show Built Package in File &Manager"), this, [this] {
        if (m_buildProcess)
            ov::Workspace::shared().revealFile(
                QString::fromStdString(m_buildProcess->destinationURL().string()));
    });
    project->addSeparator();
    // The toolbar's add menu, for the keyboard.
    auto* add = project->addMenu(tr("&Add"));
    add->setObjectName(QStringLiteral("projectAdd"));
    connect(add, &QMenu::aboutToShow, this, [this, add] { fillAddMenu(*add); });
    fillAddMenu(*add);
    QAction* multiple = project->addAction(tr("Convert to M&ultiple Choices\u2026"), this,
                                           [this] { convertToMultipleChoices(); });
    project->addSeparator();
    project->addAction(tr("Change All Paths to Abs&olute"), this,
                       [this] { changeAllFileReferences(true); });
    project->addAction(tr("Change All Paths to Re&lative"), this,
                       [this] { changeAllFileReferences(false); });
    connect(project, &QMenu::aboutToShow, this, [this, reveal, multiple] {
        reveal->setEnabled(m_buildProcess && m_buildProcess->status() == BuildProcessStatus::done);
        multiple->setEnabled(m_document->installer().components().size() < 2);
    });

    // Every edit of the component list or a payload, undo and redo included, reaches the sidebar
    // at once. A component's settings reach it through the model's own notice, later: a
    // refresh in the middle of a pane's edit would move the selection under it.
    QPointer<PIDocWindowController> weakSelf(this);
    m_editObservation = ov::NotificationCenter::defaultCenter().addObserver(
        InstallerEditor::DidEdit(), nullptr, std::nullopt,
        [weakSelf](const ov::Notification& notification) {
            if (!weakSelf || notification.object != &weakSelf->m_document->installer())
                return;
            const InstallerChange::Kind kind = InstallerChange::fromNotification(notification).kind;
            if (kind == InstallerChange::Kind::component || kind == InstallerChange::Kind::settings)
                return;
            weakSelf->m_mainSidebarViewController->refresh();
            if (kind != InstallerChange::Kind::installer)
                return;
            if (PIDocViewController* front =
                    weakSelf->m_mainContainerViewController->selectedPane())
                front->refresh();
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
    OV_ASSERT_MAIN_THREAD();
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
    OV_ASSERT_MAIN_THREAD();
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
    OV_ASSERT_MAIN_THREAD();
    return qobject_cast<BuildProgressPanel*>(m_buildProgressPanel.data());
}

bool PIDocWindowController::isBuilding() const {
    OV_ASSERT_MAIN_THREAD();
    return m_buildProcess && m_buildProcess->buildOperation() && !isFinal(m_buildProcess->status());
}

void PIDocWindowController::confirmStoppingBuild(std::function<void(bool stopped)> done) {
    OV_ASSERT_MAIN_THREAD();
    confirmStoppingBuilds({this}, this, std::move(done));
}

void PIDocWindowController::confirmStoppingBuilds(
    const std::vector<PIDocWindowController*>& windows, QWidget* parent,
    std::function<void(bool)> done) {
    std::vector<QPointer<PIDocWindowController>> building;
    for (PIDocWindowController* window : windows) {
        // A build the user already agreed to stop (its end reaches the window a moment later)
        // is not asked about again.
        if (window && window->isBuilding() &&
            !window->m_buildProcess->buildOperation()->isCancelled())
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
    OV_ASSERT_MAIN_THREAD();
    if (!m_buildProcess)
        return;
    if (const std::shared_ptr<BuildInstallerOperation> operation = m_buildProcess->buildOperation())
        operation->cancel();
    m_buildProcess->waitUntilFinished();
}

ov::UndoManager& PIDocWindowController::undoManager() const {
    OV_ASSERT_MAIN_THREAD();
    return m_document->undoManager();
}

void PIDocWindowController::setBuildProcess(std::shared_ptr<BuildProcess> buildProcess) {
    OV_ASSERT_MAIN_THREAD();
    m_buildProcess = std::move(buildProcess);
    emit buildProcessChanged();
}

void PIDocWindowController::replaceComponents(std::vector<PkgComponent> components) {
    OV_ASSERT_MAIN_THREAD();
    // The editor's notice refreshes the sidebar.
    m_document->editor().replaceComponents(std::move(components), {});
}

void PIDocWindowController::replaceInstaller(std::unique_ptr<PkgInstaller> installer) {
    OV_ASSERT_MAIN_THREAD();
    // The editor's notice refreshes the sidebar and the front pane, after an undo too.
    m_document->editor().replaceInstaller(std::move(installer), {});
}

void PIDocWindowController::changeAllFileReferences(bool toAbsolute) {
    OV_ASSERT_MAIN_THREAD();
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
    OV_ASSERT_MAIN_THREAD();
    return m_mainContainerViewController->pane(slot);
}

bool PIDocWindowController::ensureDocumentIsSaved() {
    OV_ASSERT_MAIN_THREAD();
    // A saved document with no edits is already what its file holds: writing it again (seconds
    // for a large project) would change nothing.
    if (!m_document->filePath() || m_document->isDocumentEdited())
        m_document->saveDocument();
    return m_document->filePath() && !m_document->isDocumentEdited();
}

void PIDocWindowController::ensureDocumentDidSave() {
    OV_ASSERT_MAIN_THREAD();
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
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::installerSettings);
}

void PIDocWindowController::switchToBuildLog() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::buildLog);
    m_mainSidebarViewController->selectBuildLog();
}

void PIDocWindowController::switchToInstallerChoices() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::installerChoices);
}

void PIDocWindowController::switchToInstallerScript() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::installerScript);
}

void PIDocWindowController::switchToPackageSettings() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::packageSettings);
}

void PIDocWindowController::switchToFileList() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::fileList);
}

void PIDocWindowController::switchToWindowSettings() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::windowSettings);
}

void PIDocWindowController::switchToIntroduction() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::contentWelcome);
}

void PIDocWindowController::switchToReadMe() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::contentReadMe);
}

void PIDocWindowController::switchToLicense() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::contentLicense);
}

void PIDocWindowController::switchToSummary() {
    OV_ASSERT_MAIN_THREAD();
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
