/*
 * Turns a menu choice or a sidebar selection into a container slot and brings that slot's pane to
 * the front. The menu's actions call the public slots, the sidebar's selection comes in through
 * showPaneFor, and both use the private switchTo when the pane is to change. Rows that belong to
 * one component also hand its UID to the pane before the switch. Only the build log acts on the
 * sidebar in turn, so that the selected row can match the pane.
 */
#include "app/shell/pi_doc_pane_switcher.h"

#include "app/document/component_pane.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "foundation/main_queue.h"

#include <QMenu>

namespace cw {

using Slot = PIDocMainContainerViewController::Slot;

// Keeps the two references and does nothing else. The window makes the switcher before it gives
// the container its pane makers, so no pane may be asked for here.
PIDocPaneSwitcher::PIDocPaneSwitcher(PIDocMainContainerViewController& container,
                                     PIDocMainSidebarViewController& sidebar)
    : m_container(container), m_sidebar(sidebar) {
    OV_ASSERT_MAIN_THREAD();
}

void PIDocPaneSwitcher::addSwitches(QMenu& menu) {
    OV_ASSERT_MAIN_THREAD();
    struct PaneSwitch {
        const char* title;
        void (PIDocPaneSwitcher::*action)();
        QKeySequence key;
    };
    // The order of the rows is the order in the menu. Each title marks a different mnemonic letter
    // (Introduction uses n, as Installer Settings has I), so a new row needs a free letter as well
    // as a free key.
    const PaneSwitch switches[] = {
        {QT_TR_NOOP("&Installer Settings"), &PIDocPaneSwitcher::switchToInstallerSettings,
         QKeySequence(Qt::CTRL | Qt::Key_1)},
        {QT_TR_NOOP("Build &Log"), &PIDocPaneSwitcher::switchToBuildLog,
         QKeySequence(Qt::CTRL | Qt::Key_2)},
        {QT_TR_NOOP("&Choices"), &PIDocPaneSwitcher::switchToInstallerChoices,
         QKeySequence(Qt::CTRL | Qt::Key_3)},
        {QT_TR_NOOP("&Scripting"), &PIDocPaneSwitcher::switchToInstallerScript,
         QKeySequence(Qt::CTRL | Qt::Key_4)},
        {QT_TR_NOOP("&Package Settings"), &PIDocPaneSwitcher::switchToPackageSettings,
         QKeySequence(Qt::CTRL | Qt::Key_5)},
        {QT_TR_NOOP("Package &Files"), &PIDocPaneSwitcher::switchToFileList,
         QKeySequence(Qt::CTRL | Qt::Key_6)},
        {QT_TR_NOOP("&Window"), &PIDocPaneSwitcher::switchToWindowSettings,
         QKeySequence(Qt::CTRL | Qt::Key_7)},
        {QT_TR_NOOP("I&ntroduction"), &PIDocPaneSwitcher::switchToIntroduction,
         QKeySequence(Qt::CTRL | Qt::Key_8)},
        {QT_TR_NOOP("&Read Me"), &PIDocPaneSwitcher::switchToReadMe,
         QKeySequence(Qt::CTRL | Qt::Key_9)},
        {QT_TR_NOOP("Lic&ense"), &PIDocPaneSwitcher::switchToLicense,
         QKeySequence(Qt::CTRL | Qt::Key_0)},
        {QT_TR_NOOP("C&onclusion"), &PIDocPaneSwitcher::switchToSummary,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1)},
    };
    // QT_TR_NOOP only marks the titles; they are translated here, when the menu is filled. With
    // this as the receiver, Qt drops the connections when the switcher is destroyed, even if the
    // menu lives on.
    for (const PaneSwitch& paneSwitch : switches)
        menu.addAction(tr(paneSwitch.title), paneSwitch.key, this, paneSwitch.action);
}

void PIDocPaneSwitcher::showPaneFor(const std::vector<sidebar::ListItem>& selection) {
    OV_ASSERT_MAIN_THREAD();
    using namespace sidebar;
    if (selection.empty()) {
        switchTo(Slot::installerSettings);
        return;
    }
    if (selection.size() > 1)
        return;
    const ListItem& item = selection.front();
    // The order matters: the pane gets the UID, refreshes, and only then comes to the front, so it
    // appears with the right component. A slot whose pane is not a ComponentPane is just switched
    // to.
    const auto showComponent = [this](Slot slot, const std::string& uid) {
        if (auto* pane = qobject_cast<ComponentPane*>(m_container.pane(slot))) {
            pane->componentUID = uid;
            pane->refresh();
        }
        switchTo(slot);
    };
    // A row type with no branch here leaves the pane in front as it is. For a component X, a file
    // row and a "No Files" row both open the file list for X, while its package row opens the
    // package settings for X.
    if (std::holds_alternative<Installer>(item))
        switchTo(Slot::installerSettings);
    else if (std::holds_alternative<BuildLog>(item))
        switchToBuildLog();
    else if (std::holds_alternative<Choices>(item))
        switchTo(Slot::installerChoices);
    else if (std::holds_alternative<InstallerScript>(item))
        switchTo(Slot::installerScript);
    else if (const auto* file = std::get_if<File>(&item))
        showComponent(Slot::fileList, file->componentUID);
    else if (const auto* none = std::get_if<NoPackageFiles>(&item))
        showComponent(Slot::fileList, none->componentUID);
    else if (const auto* package = std::get_if<Package>(&item))
        showComponent(Slot::packageSettings, package->componentUID);
    else if (std::holds_alternative<Window>(item))
        switchTo(Slot::windowSettings);
    else if (std::holds_alternative<Introduction>(item))
        switchTo(Slot::contentWelcome);
    else if (std::holds_alternative<ReadMe>(item))
        switchTo(Slot::contentReadMe);
    else if (std::holds_alternative<License>(item))
        switchTo(Slot::contentLicense);
    else if (std::holds_alternative<Summary>(item))
        switchTo(Slot::contentSummary);
}

void PIDocPaneSwitcher::switchTo(Slot slot) {
    m_container.selectPane(m_container.pane(slot));
}

void PIDocPaneSwitcher::switchToInstallerSettings() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::installerSettings);
}

// The window also passes this to its build session as a callback, so the switch can come from
// outside the menu and the sidebar.
void PIDocPaneSwitcher::switchToBuildLog() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::buildLog);
    m_sidebar.selectBuildLog();
}

void PIDocPaneSwitcher::switchToInstallerChoices() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::installerChoices);
}

void PIDocPaneSwitcher::switchToInstallerScript() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::installerScript);
}

// Leaves the pane's componentUID alone, unlike a package row in showPaneFor, so the pane keeps the
// component it had. The same holds for switchToFileList.
void PIDocPaneSwitcher::switchToPackageSettings() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::packageSettings);
}

void PIDocPaneSwitcher::switchToFileList() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::fileList);
}

void PIDocPaneSwitcher::switchToWindowSettings() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::windowSettings);
}

void PIDocPaneSwitcher::switchToIntroduction() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::contentWelcome);
}

void PIDocPaneSwitcher::switchToReadMe() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::contentReadMe);
}

void PIDocPaneSwitcher::switchToLicense() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::contentLicense);
}

// The menu calls this pane Conclusion, and the window fills the slot with the content pane for
// ContentID::conclusion.
void PIDocPaneSwitcher::switchToSummary() {
    OV_ASSERT_MAIN_THREAD();
    switchTo(Slot::contentSummary);
}

} // namespace cw
