// The payload table of the component file list: one row per payload file of a copy of the
// component, then an add row that invites drops. Finder files dropped anywhere on the table are
// appended (each with a new uid and the default destination for its kind), as one commit.
//
// The controller never writes the model: every edit (a drop, a row's change, a row's delete)
// goes to updateComponentHandler with an edited copy; the pane commits it and sets `component`
// again, which rebuilds all rows. No row can be selected.
//
// Thread rules: GUI thread only. Nothing throws; refused drops answer false.
#pragma once

#include "app/model/pkg_component.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QWidget;

namespace cw {

class DropListView;
class PIDocComponentFileTableCellView;

class PIDocComponentFilesTableViewController : public QObject {
    Q_OBJECT

public:
    static constexpr int kFileRowHeight = 84;
    static constexpr int kAddRowHeight = 100;
    // Grey of the even rows (the odd ones have the window colour).
    static constexpr double kLightStripeWhite = 0.939;
    static constexpr double kDarkStripeWhite = 0.142;

    // A table row: a payload file, or the add row (no file).
    struct ListItem {
        std::optional<PkgComponentFile> file;
        friend bool operator==(const ListItem&, const ListItem&) = default;
    };
    struct ListItems {
        std::vector<ListItem> items;
        std::vector<PkgComponentFile> files;
    };

    // Makes the table inside `tableParent`; it has no rows until `component` is first set.
    explicit PIDocComponentFilesTableViewController(QWidget* tableParent);
    ~PIDocComponentFilesTableViewController() override;

    [[nodiscard]] DropListView* filesTableView() const { return m_filesTableView; }
    [[nodiscard]] const std::optional<PkgComponent>& component() const { return m_component; }
    // Stores the copy and rebuilds every row.
    void setComponent(std::optional<PkgComponent> component);
    [[nodiscard]] const ListItems& listItems() const { return m_listItems; }

    std::function<void(const PkgComponent&)> updateComponentHandler;

    // The row view showing row `row`; null for the add row or a row outside the table.
    [[nodiscard]] PIDocComponentFileTableCellView* fileRow(int row) const;
    // Called by a row after its file changed, and when its delete button is pressed.
    void updateFile(PIDocComponentFileTableCellView* row);
    void deleteFile(PIDocComponentFileTableCellView* row);

    [[nodiscard]] bool validateDrop(const QMimeData& data) const;
    bool acceptDrop(const QMimeData& data);

    // The folder new references are made against: the saved project's folder, else none.
    [[nodiscard]] std::optional<std::filesystem::path> documentFolderURL() const;

private:
    void reloadData();
    [[nodiscard]] int rowForView(const QWidget* view) const;

    DropListView* m_filesTableView;
    std::optional<PkgComponent> m_component;
    ListItems m_listItems;
};

} // namespace cw
