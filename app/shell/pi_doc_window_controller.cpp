#include "app/shell/pi_doc_window_controller.h"

#include "app/build/build_process.h"
#include "app/shell/application_actions.h"
#include "app/shell/empty_pane.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "app/shell/pi_doc_split_view_controller.h"
#include "app/shell/pi_doc_toolbar_controller.h"
#include "app/shell/pi_document.h"

namespace cw {

using Slot = PIDocMainContainerViewController::Slot;

PIDocWindowController::PIDocWindowController(PIDocument* document)
    : DocumentWindow(document), m_document(document),
      m_mainSplitViewController(new PIDocSplitViewController),
      m_mainSidebarViewController(new PIDocMainSidebarViewController),
      m_mainContainerViewController(new PIDocMainContainerViewController) {
    // The desktop finds the document window by its role.
    setWindowRole(QStringLiteral("PIDocWindow"));
    setObjectName(QStringLiteral("PIDocWindow"));

    // The panes, in the container's order. Editors that are not there yet show their title.
    m_packageSettingsViewController = new EmptyComponentPane(tr("Package Settings"));
    m_fileListViewController = new EmptyComponentPane(tr("Payload Files"));
    const std::pair<Slot, PIDocViewController*> panes[] = {
        {Slot::installerSettings, new EmptyPane(tr("Installer Settings"))},
        {Slot::buildLog, new EmptyPane(tr("Build Log"))},
        {Slot::installerChoices, new EmptyPane(tr("Choices"))},
        {Slot::installerScript, new EmptyPane(tr("Scripting"))},
        {Slot::packageSettings, m_packageSettingsViewController},
        {Slot::fileList, m_fileListViewController},
        {Slot::windowSettings, new EmptyPane(tr("Window"))},
        {Slot::contentWelcome, new EmptyPane(tr("Introduction"))},
        {Slot::contentReadMe, new EmptyPane(tr("Read Me"))},
        {Slot::contentLicense, new EmptyPane(tr("License"))},
        {Slot::contentSummary, new EmptyPane(tr("Conclusion"))},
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
}

PIDocWindowController::~PIDocWindowController() {
    // The toolbar's items go with the window; its controller goes first.
    m_toolbarController.reset();
}

ov::UndoManager& PIDocWindowController::undoManager() const {
    return m_document->undoManager();
}

void PIDocWindowController::setBuildProcess(std::shared_ptr<BuildProcess> buildProcess) {
    m_buildProcess = std::move(buildProcess);
    emit buildProcessChanged();
}

PIDocViewController* PIDocWindowController::pane(Slot slot) const {
    return m_mainContainerViewController->pane(slot);
}

bool PIDocWindowController::ensureDocumentIsSaved() {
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

} // namespace cw
