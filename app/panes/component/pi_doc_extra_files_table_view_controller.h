// The table of a component's extra script files: one row per entry of the component's extra
// files, each shown and edited by a file-reference control. Changing a row's file replaces that
// entry in place, removing it drops the entry; Backspace asks the owner to delete the selected
// file. Dropped files and folders join the list, and every drop leaves the whole list without
// duplicate paths and sorted by file name in plain code-point order.
//
// A row's control can be clicked into only while its row is selected; a click on an unselected
// row's control selects the row.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/model/pkg_file_reference.h"
#include "app/panes/component/component_list_table_controller.h"

#include <filesystem>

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

    [[nodiscard]] const ListItems& listItems() const { return m_listItems; }
    // Rebuilds the rows from component(), selects again the first row of each entry that was
    // selected, then reports the selection.
    void reload();

    // The file of the selected row; none without one.
    [[nodiscard]] std::optional<PkgFileReference> selectedFile() const;
    // The control of row `row`; null outside the table.
    [[nodiscard]] PkgFileReferenceControl* fileControl(int row) const;

    void deleteSelection();
    // Backspace with a selected file asks for deletion and is consumed.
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
    void fileReferenceChanged(PkgFileReferenceControl* control);

    ListItems m_listItems;
};

} // namespace cw
