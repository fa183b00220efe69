// The sidebar of a document window: one column listing everything of the project that has a
// pane (the installer with its scripting and choices, every component with its files, the
// installer window and its four documents, and "Build Log" once the window has a build).
// Selecting a row brings that row's pane to the front of the pane container; a file, package or
// "No Files" row first tells the component pane which component to show.
//
// refresh() makes the rows anew from the model and hands them to the sidebar's model, which
// changes only the rows that differ; the selection is kept by value (a selected file that went
// away gives way to the first remaining file of its component, or to its "No Files" row).
// refreshComponent() does the same for the rows of one component, at the cost of that
// component's rows rather than of all of them. While
// it is visible it refreshes on the installer's ComponentsDidChange and on a new build of its
// window, and follows the installer's NameDidChange in the installer row; both notifications reach
// it on the main queue, and only those about its own document's installer count.
//
// Drag and drop: file rows can be dragged (as copies) onto another component; files from the
// file manager join the payload of the component they are dropped on; component packages
// (".pkg" files made earlier) dropped anywhere become components of their own. Each drop is one
// undo step.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). refresh() and the
// selection calls need an attached sidebar (its window controller set); nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "app/shell/sidebar_list_item.h"
#include "appkit/ovc_table_view.h"
#include "foundation/notification_center.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {
class OVCTableView;
}

class QMenu;
class QMimeData;

namespace cw {

class SidebarModel;

class PkgComponent;

class PIDocMainSidebarViewController : public PIDocViewController, public ov::OVCTableViewDelegate {
    Q_OBJECT

public:
    using ListItem = sidebar::ListItem;

    explicit PIDocMainSidebarViewController(QWidget* parent = nullptr);
    ~PIDocMainSidebarViewController() override;

    // Rebuilds the rows from the installer and the window's build, restores the selection, and
    // shows the pane for it.
    void refresh() override;
    // The same, for an edit that changed only the component `componentUID`, and of its files
    // those of `changedFileUIDs` (added, removed or changed): only their rows are made anew. When
    // anything else changed since the rows were built, or the sidebar does not show that
    // component, it refreshes all rows instead.
    void refreshComponent(const std::string& componentUID,
                          const std::vector<std::string>& changedFileUIDs);
    // Selects exactly the selectable rows among `rows` (others are dropped).
    void selectRows(const std::set<int>& rows);
    // Selects the "Build Log" row when there is one.
    void selectBuildLog();
    // The component of the one selected file, package or "No Files" row; none otherwise.
    [[nodiscard]] std::optional<std::string> selectedComponentUID() const;
    // Brings the pane of the selection to the front: the installer settings for no selection,
    // the pane in front stays for several rows.
    void showPaneForSelection();
    // Refills the installer row with the installer's name, without rebuilding.
    void updateInstallerRow();

    // Deletion: the selected file rows (of any components), or the selected package rows while
    // the installer keeps at least one component; nothing else. One undo step each time.
    [[nodiscard]] bool canDeleteSelection() const;
    void deleteSelection();
    // The row's context menu: "Show in File Manager" and "Remove" for a file row; empty otherwise.
    // The caller owns the menu.
    [[nodiscard]] QMenu* makeContextMenu(int row);
    void showItemInFinder(const std::string& fileUID);
    void removeItem(const std::string& fileUID);
    // Writes changed components (matched by uid) back into the installer as one undo step.
    void commitComponent(const PkgComponent& component);
    void commitComponents(const std::vector<PkgComponent>& components);

    // Drag and drop, as the table's drag events reach them. The writer carries the payload
    // items of the file rows among `rows` (none without one), each source made absolute against
    // this project's folder, so that another project reads it right.
    [[nodiscard]] QMimeData* pasteboardWriter(const std::vector<int>& rows) const;
    // The row a drag over `proposedRow` lands on: component packages alone go to the
    // "Packages" heading wherever they are, files to the package row of the component under the
    // pointer (never one made of a built package); none refuses the drag. The first validation
    // of a drag decides whether it carries component packages alone; draggingEnded() forgets it.
    [[nodiscard]] std::optional<int> validateDrop(const QMimeData& data, int proposedRow);
    // Takes a drop on the row validateDrop() gave; false when refused. Dragged payload items
    // get new uids; dropped files are named relative to the project's folder once it is saved.
    // A failure other than a package that does not inspect is presented as an error.
    bool acceptDrop(const QMimeData& data, int row);
    void draggingEnded();
    [[nodiscard]] bool isBuiltPackage(const std::string& componentUID) const;
    [[nodiscard]] bool allDraggedFilesAreComponentPackages(const QMimeData& data) const;
    // Adds `urls` to the payload of `component`; packages among them that inspect become
    // components of their own. Throws what inspecting a package throws other than a
    // PkgInspectionError, after keeping the packages already added.
    void addDroppedFiles(const std::vector<std::filesystem::path>& urls, PkgComponent component);

    // Backspace and Delete delete a deletable selection; other keys go to the table.
    std::optional<bool> keyDown(QKeyEvent* event, QAbstractItemView* view) override;

    [[nodiscard]] const sidebar::ListItems& listItems() const;
    [[nodiscard]] std::vector<int> selectedRows() const;
    [[nodiscard]] ov::OVCTableView* itemsTableView() const { return m_itemsTableView; }
    [[nodiscard]] SidebarModel& model() const { return *m_model; }

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Drag events on the table's viewport; true when handled.
    bool handleDragEvent(QEvent* event);
    // Selects the row of a payload item, which shows its component's files.
    void selectFile(const std::string& componentUID, const std::string& fileUID);
    // The selected rows' values.
    [[nodiscard]] std::vector<ListItem> selectedItems() const;
    // Selects the rows of `remembered` that are still there, or what takes the place of a lone
    // file that went away, and shows the pane for the selection.
    void restoreSelection(const std::vector<ListItem>& remembered);
    void tableViewSelectionDidChange();
    void validateToolbar();
    [[nodiscard]] bool ownsInstaller(const ov::Notification& notification) const;

    std::vector<ov::ObservationToken> m_viewObservers;
    QMetaObject::Connection m_buildProcessObservation;
    bool m_ignoreSelectionChangeInTableView = false;
    // The changes of the components (their notices) that came after the rows were last built.
    int m_componentChangesSinceRefresh = 0;
    std::optional<bool> m_isDroppingComponentPackageFilesOnly;
    SidebarModel* m_model;
    ov::OVCTableView* m_itemsTableView;
};

} // namespace cw
