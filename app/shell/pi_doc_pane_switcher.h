// Which pane a project window shows: the View menu's switches (a key for each pane) and the
// sidebar's selection bring a pane of the container to the front, which makes the pane the first
// time. A component's pane first learns which component to show.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). The container
// and the sidebar must outlive the switcher (the window owns all three). Nothing throws.
#pragma once

#include "app/shell/pi_doc_main_container_view_controller.h"
#include "app/shell/sidebar_list_item.h"

#include <QObject>
#include <vector>

class QMenu;

namespace cw {

class PIDocMainSidebarViewController;

class PIDocPaneSwitcher : public QObject {
    Q_OBJECT

public:
    PIDocPaneSwitcher(PIDocMainContainerViewController& container,
                      PIDocMainSidebarViewController& sidebar);

    // Adds a switch for each pane, in the sidebar's order, with its key: Ctrl+1 to Ctrl+9,
    // Ctrl+0, Ctrl+Shift+1.
    void addSwitches(QMenu& menu);

    // Brings the pane of the sidebar's selected rows to the front: the installer settings for
    // none; for several the pane in front stays; a file, package or "No Files" row first tells
    // its component pane which component to show, and refreshes it.
    void showPaneFor(const std::vector<sidebar::ListItem>& selection);

public slots:
    void switchToInstallerSettings();
    // Also selects the sidebar's "Build Log" row, when it has one.
    void switchToBuildLog();
    void switchToInstallerChoices();
    void switchToInstallerScript();
    void switchToPackageSettings();
    void switchToFileList();
    void switchToWindowSettings();
    void switchToIntroduction();
    void switchToReadMe();
    void switchToLicense();
    void switchToSummary();

private:
    void switchTo(PIDocMainContainerViewController::Slot slot);

    PIDocMainContainerViewController& m_container;
    PIDocMainSidebarViewController& m_sidebar;
};

} // namespace cw
