// The table of a component's extra script files: one row per entry of the component's extra
// files, each shown and edited by a file-reference control. Changing a row's file replaces that
// entry in place, removing it drops the entry; Backspace asks the owner to delete the selected
// file. Dropped files and folders join the list, and every drop leaves the whole list without
// duplicate paths and sorted by file name in plain code-point order.
//
// The rows are a model (matched by path, so a reload changes only the rows that differ) drawn by
// a delegate that renders one hidden file-reference control into each row painted; only the
// current row, while selected, has a live control (the editor). A row's control can be clicked
// into only while its row is selected: the first click selects the row, and the editor opens
// there once that click is over; a click on the editor of an unselected row selects the row too.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/model/pkg_file_reference.h"
#include "app/panes/component/component_list_table_controller.h"

#include <QPersistentModelIndex>
#include <filesystem>

class QAbstractItemModel;
class QKeyEvent;
class QMimeData;

namespace cw {

class PkgFileReferenceControl;

class PIDocExtraFilesTableViewController : public ComponentListTableController {
    Q_OBJECT

public:
    struct ListItem {
        PkgFileReference file;
        friend bool operator==(const ListItem&, const ListItem&) = default;
    };
    struct ListItems {
        std::vector<ListItem> items;
        std::vector<PkgFileReference> files;
    };
    static constexpr int kRowHeight = 30;

    explicit PIDocExtraFilesTableViewController(QWidget* tableParent);
    ~PIDocExtraFilesTableViewController() override;

    [[nodiscard]] QAbstractItemModel* model() const;

    [[nodiscard]] const ListItems& listItems() const { return m_listItems; }
    // Brings the rows to component(), selects again the first row of each entry that was
    // selected, then reports the selection.
    void reload();

    // The file of the selected row; none without one.
    [[nodiscard]] std::optional<PkgFileReference> selectedFile() const;
    // Opens the editor of row `row` (closing the one of any other row) and answers it; null
    // outside the table.
    [[nodiscard]] PkgFileReferenceControl* fileControl(int row);

    void deleteSelection();
    // Backspace with a selected file asks for deletion and is consumed; so is typed text, which
    // goes nowhere.
    bool keyDown(const QKeyEvent& event);

    [[nodiscard]] bool validateDrop(const QMimeData& data) const;
    bool acceptDrop(const QMimeData& data);

    // The folder new references are made against: the saved project's folder, else none.
    [[nodiscard]] std::optional<std::filesystem::path> documentFolderURL() const;

    // Sorts references by the last component of their stored paths (trailing "/" ignored), in
    // plain code-point order; references without a name come first.
    static void sortByFileName(std::vector<PkgFileReference>& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Model;
    class Delegate;
    void fileReferenceChanged(PkgFileReferenceControl* control);
    // The editor on the current row while it is selected, on no row otherwise.
    void followSelection();
    void closeEditor();
    // The row of the editor `view` is or lies in; -1 for none.
    [[nodiscard]] int rowOfEditor(const QWidget* view) const;

    ListItems m_listItems;
    Model* m_model;
    QPersistentModelIndex m_editedRow;
    bool m_openPending = false;
};

} // namespace cw
