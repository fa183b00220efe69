/*
 * Puts a document window together and keeps its sidebar and panes in step with the document. The
 * constructor makes the split view, sidebar and container first, then the switcher, build session
 * and edit commands that work on them, and last the toolbar and menus that call those. Panes are
 * made on demand by makers stored in the container. Edits come back as InstallerEditor
 * notifications, and their kind decides how much is refreshed. The window also answers for saving
 * the document and for stopping a running build.
 */
#include "app/shell/pi_doc_window_controller.h"

#include "app/document/component_pane.h"
#include "app/document/edits/installer_editor.h"
#include "app/document/pi_document.h"
#include "app/panes/component/pi_doc_component_file_list_view_controller.h"
#include "app/panes/component/pi_doc_component_settings_view_controller.h"
#include "app/panes/installer/pi_doc_content_file_view_controller.h"
#include "app/panes/installer/pi_doc_installer_choices_view_controller.h"
#include "app/panes/installer/pi_doc_installer_script_view_controller.h"
#include "app/panes/installer/pi_doc_installer_settings_view_controller.h"
#include "app/panes/installer/pi_doc_window_settings_view_controller.h"
#include "app/shell/application_actions.h"
#include "app/shell/pi_doc_build_log_view_controller.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_edit_commands.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "app/shell/pi_doc_pane_switcher.h"
#include "app/shell/pi_doc_split_view_controller.h"
#include "app/shell/pi_doc_toolbar_controller.h"
#include "foundation/main_queue.h"
#include "foundation/undo_manager.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace cw {

using Slot = PIDocMainContainerViewController::Slot;
using ContentID = LocalizedContentFileIdentifier;

// The order of the steps matters: the pane makers must be set before a pane is selected, and the
// toolbar and the menus reach for the sidebar, switcher, session and edit commands as soon as they
// are built.
PIDocWindowController::PIDocWindowController(PIDocument* document)
    : DocumentWindow(document), m_document(document),
      m_mainSplitViewController(new PIDocSplitViewController),
      m_mainSidebarViewController(new PIDocMainSidebarViewController),
      m_mainContainerViewController(new PIDocMainContainerViewController) {
    OV_ASSERT_MAIN_THREAD();
    // The desktop finds the document window by its role.
    setWindowRole(QStringLiteral("PIDocWindow"));
    setObjectName(QStringLiteral("PIDocWindow"));

    m_paneSwitcher = std::make_unique<PIDocPaneSwitcher>(*m_mainContainerViewController,
                                                         *m_mainSidebarViewController);
    // The callback holds the switcher's raw pointer, so the switcher is made first and must live
    // as long as the session can call it.
    m_buildSession = std::make_unique<PIDocBuildSession>(
        *this, *this, [switcher = m_paneSwitcher.get()] { switcher->switchToBuildLog(); });
    m_editCommands =
        std::make_unique<PIDocEditCommands>(*document, *this, *m_mainSidebarViewController);

    // The pane in front at first is made now; the others when first shown or asked for. A pane
    // made late fills itself from the document as it appears, so it shows the current state.
    m_mainSidebarViewController->setDocWindowController(this);
    // Wraps a function that makes a pane so that the pane knows its window before the container
    // receives it. docWindowControllerOf relies on this link. The inner function keeps its own
    // copy of make, as it runs long after the constructor has returned.
    const auto maker = [this](auto make) {
        return [this, make]() -> PIDocViewController* {
            PIDocViewController* pane = make();
            pane->setDocWindowController(this);
            return pane;
        };
    };
    // The four content slots share one pane class and differ only in the identifier, which is
    // captured by value for the later call.
    const auto content = [maker](ContentID identifier) {
        return maker([identifier] { return new PIDocContentFileViewController(identifier); });
    };
    PIDocMainContainerViewController& container = *m_mainContainerViewController;
    // These calls only store makers. The first pane is made by container.pane() further down.
    container.setPaneMaker(Slot::installerSettings,
                           maker([] { return new PIDocInstallerSettingsViewController; }));
    container.setPaneMaker(Slot::buildLog, maker([] { return new PIDocBuildLogViewController; }));
    container.setPaneMaker(Slot::installerChoices,
                           maker([] { return new PIDocInstallerChoicesViewController; }));
    container.setPaneMaker(Slot::installerScript,
                           maker([] { return new PIDocInstallerScriptViewController; }));
    container.setPaneMaker(Slot::packageSettings,
                           maker([] { return new PIDocComponentSettingsViewController; }));
    container.setPaneMaker(Slot::fileList,
                           maker([] { return new PIDocComponentFileListViewController; }));
    container.setPaneMaker(Slot::windowSettings,
                           maker([] { return new PIDocWindowSettingsViewController; }));
    container.setPaneMaker(Slot::contentWelcome, content(ContentID::welcome));
    container.setPaneMaker(Slot::contentReadMe, content(ContentID::readme));
    container.setPaneMaker(Slot::contentLicense, content(ContentID::license));
    container.setPaneMaker(Slot::contentSummary, content(ContentID::conclusion));
    container.selectPane(container.pane(Slot::installerSettings));

    PIDocSplitViewController* split = m_mainSplitViewController;
    m_mainSidebarViewController->setMinimumWidth(kSidebarMinimumWidth);
    m_mainSidebarViewController->setMaximumWidth(kSidebarMaximumWidth);
    // The order gives the sidebar index 0 and the panes index 1, which the stretch, collapsible
    // and size calls below refer to. Adding the widgets also makes the splitter their owner.
    split->addWidget(m_mainSidebarViewController);
    split->addWidget(m_mainContainerViewController);
    // Resizing the window changes the pane side; the sidebar keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    setCentralWidget(split);
    // Must come before installViewAndProjectMenus, which takes the last menu in the bar for Help.
    installApplicationActions(this, document);
    setMinimumSize(720, 420);
    resize(1120, 700);
    // After resize(), because width() is read here: the sidebar starts at its minimum and the
    // panes get the rest of the 1120 pixels.
    split->setSizes({kSidebarMinimumWidth, width() - kSidebarMinimumWidth});

    // The split view is already the central widget, so the sidebar is in this window when the
    // toolbar strip asks for its edge.
    m_toolbarController = std::make_unique<PIDocToolbarController>(this);

    installViewAndProjectMenus();
    observeEdits();
}

void PIDocWindowController::installViewAndProjectMenus() {
    // Both before Help, which stays last.
    const QList<QAction*> menus = menuBar()->actions();
    // For an empty menu bar this is null, and insertMenu then appends. Otherwise both menus go in
    // front of the last one, which gives View, Project, Help.
    QAction* help = menus.isEmpty() ? nullptr : menus.back();

    auto* view = new QMenu(tr("&View"), menuBar());
    view->setObjectName(QStringLiteral("viewMenu"));
    menuBar()->insertMenu(help, view);
    m_paneSwitcher->addSwitches(*view);

    // The handlers below capture these raw pointers and also use the objects as receivers, so the
    // connections end with the session or the edit commands.
    PIDocBuildSession* session = m_buildSession.get();
    PIDocEditCommands* edits = m_editCommands.get();
    auto* project = new QMenu(tr("&Project"), menuBar());
    project->setObjectName(QStringLiteral("projectMenu"));
    menuBar()->insertMenu(help, project);
    project->addAction(tr("&Build\u2026"), QKeySequence(Qt::CTRL | Qt::Key_B), session,
                       [session] { session->build(); });
    QAction* reveal = project->addAction(tr("Show Built Package in File &Manager"), session,
                                         [session] { session->revealBuiltPackage(); });
    project->addSeparator();
    // The toolbar's add menu, for the keyboard.
    auto* add = project->addMenu(tr("&Add"));
    add->setObjectName(QStringLiteral("projectAdd"));
    connect(add, &QMenu::aboutToShow, edits, [edits, add] { edits->fillAddMenu(*add); });
    // Filled once now, so the submenu has entries before it is first opened. fillAddMenu therefore
    // meets a menu that is already filled at each opening.
    edits->fillAddMenu(*add);
    QAction* multiple = project->addAction(tr("Convert to M&ultiple Choices\u2026"), edits,
                                           [edits] { edits->convertToMultipleChoices(); });
    project->addSeparator();
    project->addAction(tr("Change All Paths to Abs&olute"), edits,
                       [edits] { edits->changeAllFileReferences(true); });
    project->addAction(tr("Change All Paths to Re&lative"), edits,
                       [edits] { edits->changeAllFileReferences(false); });
    // Both states are worked out as the menu opens. The conversion is offered for a project with
    // no component or one, and is off from two on. Neither action has a shortcut, so its state
    // does not matter while the menu is closed.
    connect(project, &QMenu::aboutToShow, this, [this, reveal, multiple] {
        reveal->setEnabled(m_buildSession->hasBuiltPackage());
        multiple->setEnabled(m_document->installer().components().size() < 2);
    });
}

// Sorts the document's edits by kind: component and settings edits are skipped, a files edit of
// one component refreshes that component's rows, an installer edit refreshes the whole sidebar and
// the pane in front, and what remains refreshes the sidebar alone.
void PIDocWindowController::observeEdits() {
    // A component's settings reach the sidebar through the model's own notice, later: a refresh
    // in the middle of a pane's edit would move the selection under it.
    QPointer<PIDocWindowController> weakSelf(this);
    // The null object means edits of any document arrive here, so the handler compares the sender
    // with its own installer. The weak pointer covers a notification that arrives after the window
    // has gone.
    m_editObservation = ov::NotificationCenter::defaultCenter().addObserver(
        InstallerEditor::DidEdit(), nullptr, std::nullopt,
        [weakSelf](const ov::Notification& notification) {
            if (!weakSelf || notification.object != &weakSelf->m_document->installer())
                return;
            const InstallerChange change = InstallerChange::fromNotification(notification);
            const InstallerChange::Kind kind = change.kind;
            if (kind == InstallerChange::Kind::component || kind == InstallerChange::Kind::settings)
                return;
            // The payload of one component: only its rows change.
            if (kind == InstallerChange::Kind::files && change.componentUIDs.size() == 1) {
                // A files edit that names two components, or none, does not come here and
                // refreshes the whole sidebar instead.
                weakSelf->m_mainSidebarViewController->refreshComponent(
                    change.componentUIDs.front(), change.fileUIDs);
                return;
            }
            weakSelf->m_mainSidebarViewController->refresh();
            if (kind != InstallerChange::Kind::installer)
                return;
            // Only the pane in front is refreshed, and there may be none.
            if (PIDocViewController* front =
                    weakSelf->m_mainContainerViewController->selectedPane())
                front->refresh();
        });
}

// Runs while the members and the child widgets still exist. Afterwards the members are destroyed,
// and only then do the base classes delete the child widgets, so work that needs both belongs
// here.
PIDocWindowController::~PIDocWindowController() {
    // A build still running is cancelled; the process waits for its operation when it goes.
    if (m_buildSession->isBuilding())
        m_buildSession->stopBuildAndWait();
    // The toolbar's items go with the window; its controller goes first.
    m_toolbarController.reset();
}

void PIDocWindowController::confirmStoppingBuild(std::function<void(bool stopped)> done) {
    OV_ASSERT_MAIN_THREAD();
    // The routine takes a list of sessions; this window passes just its own and serves as the
    // parent. done is moved on, so it must not be used here afterwards.
    PIDocBuildSession::confirmStoppingBuilds({m_buildSession.get()}, this, std::move(done));
}

ov::UndoManager& PIDocWindowController::undoManager() const {
    OV_ASSERT_MAIN_THREAD();
    // The history belongs to the document, so the window keeps no undo state of its own.
    return m_document->undoManager();
}

// Although const, this can create the pane: the container runs the slot's maker when the pane is
// first asked for.
PIDocViewController* PIDocWindowController::pane(Slot slot) const {
    OV_ASSERT_MAIN_THREAD();
    return m_mainContainerViewController->pane(slot);
}

// Null if the slot holds a pane that is not a ComponentPane. Like pane(), the call can create the
// pane.
ComponentPane* PIDocWindowController::fileListViewController() const {
    return qobject_cast<ComponentPane*>(pane(Slot::fileList));
}

ComponentPane* PIDocWindowController::packageSettingsViewController() const {
    return qobject_cast<ComponentPane*>(pane(Slot::packageSettings));
}

bool PIDocWindowController::ensureDocumentIsSaved() {
    OV_ASSERT_MAIN_THREAD();
    // A saved document with no edits is already what its file holds: writing it again (seconds
    // for a large project) would change nothing.
    if (!m_document->filePath() || m_document->isDocumentEdited())
        m_document->saveDocument();
    // Read from the document's state after the attempt, so a save that left it without a file or
    // still edited gives false.
    return m_document->filePath() && !m_document->isDocumentEdited();
}

// Hands the outcome of a save to the waiting handler, if there is one. The handler is used up by
// this: the next save reports to nobody unless a new one is set.
void PIDocWindowController::ensureDocumentDidSave() {
    OV_ASSERT_MAIN_THREAD();
    const bool saved = m_document->filePath() && !m_document->isDocumentEdited();
    // Cleared before it runs, so a handler that starts another save cannot be run twice.
    std::function<void(bool)> handler = std::move(ensureDocumentIsSavedCompletionHandler);
    // Set to null explicitly, because a moved-from std::function is left in an unspecified state.
    ensureDocumentIsSavedCompletionHandler = nullptr;
    if (handler)
        handler(saved);
}

// The cast is unchecked, so the view's controller must have been set by a PIDocWindowController,
// as the pane makers do. A view with no controller yet gives null.
PIDocWindowController* docWindowControllerOf(const PIDocViewController& view) {
    return static_cast<PIDocWindowController*>(view.docWindowController());
}

// Runs during static initialisation, through the constant below, so it may only store the maker
// and must not need a running application. Calling it again sets the same maker.
void installProjectDocumentWindows() {
    PIDocWindowCommands::setWindowMaker(
        [](PIDocument& document) -> QWidget* { return new PIDocWindowController(&document); });
}

namespace {
// Any program that links the window composition gets its windows, tests included.
[[maybe_unused]] const bool kWindowsInstalled = (installProjectDocumentWindows(), true);
} // namespace

} // namespace cw
