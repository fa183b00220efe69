// The payload table of the component file list: one row per payload file of a copy of the
// component, then an add row that invites drops. Finder files dropped anywhere on the table are
// appended (each with a new uid and the default destination for its kind), as one commit.
//
// The rows are a model (PayloadFilesModel) drawn by a delegate; only the row being edited has a
// row view with live controls: the row under the pointer, unless another row's editor holds the
// keyboard focus; a click on another row ends that editing (committing it), moves the editor
// there and hands the click to the control under it. Setting the component again changes only
// the rows that differ.
//
// The controller never writes the document: every edit (a drop, a row's change, a row's delete)
// goes to editComponentHandler as a change to apply to the component; the pane applies it to the
// document's current value (the rows may not show the edits of this turn yet), commits it and
// sets `component` again. No row can be selected.
//
// Thread rules: GUI thread only. Nothing throws; refused drops answer false.
#pragma once

#include "app/model/pkg_component.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <filesystem>
#include <functional>
#include <optional>

class QColor;
class QMimeData;
class QWidget;

namespace cw {

class DropTableView;
class PayloadFileDelegate;
class PayloadFilesModel;
class PIDocComponentFileTableCellView;

class PIDocComponentFilesTableViewController : public QObject {
    Q_OBJECT

public:
    static constexpr int kFileRowHeight = 84;
    static constexpr int kAddRowHeight = 100;
    // Grey of the even rows (the odd ones have the window colour).
    static constexpr double kLightStripeWhite = 0.939;
    static constexpr double kDarkStripeWhite = 0.142;

    // Makes the table inside `tableParent`; it shows only the add row until `component` is set.
    explicit PIDocComponentFilesTableViewController(QWidget* tableParent);
    ~PIDocComponentFilesTableViewController() override;

    [[nodiscard]] DropTableView* filesTableView() const { return m_filesTableView; }
    [[nodiscard]] PayloadFilesModel* model() const { return m_model; }
    // Shows `component` (none: only the add row); an equal value changes nothing.
    void setComponent(const PkgComponent* component);

    using ComponentEdit = std::function<void(PkgComponent&)>;
    std::function<void(const ComponentEdit&)> editComponentHandler;

    // Opens the editor of row `row` (closing the one of any other row) and answers it; null for
    // the add row or a row outside the table.
    [[nodiscard]] PIDocComponentFileTableCellView* fileRow(int row);
    // The colour behind row `row`: stripes on the even rows.
    [[nodiscard]] QColor rowBackground(int row) const;
    // Called by a row after its file changed, and when its delete button is pressed.
    void updateFile(PIDocComponentFileTableCellView* row);
    void deleteFile(PIDocComponentFileTableCellView* row);

    [[nodiscard]] bool validateDrop(const QMimeData& data) const;
    bool acceptDrop(const QMimeData& data);

    // The folder new references are made against: the saved project's folder, else none.
    [[nodiscard]] std::optional<std::filesystem::path> documentFolderURL() const;

private:
    // The row of the file a row view edits; -1 when it edits no row of the table.
    [[nodiscard]] int rowOf(const PIDocComponentFileTableCellView* row) const;
    // After rows came or went: the add row's height, the edited row's stripe.
    void rowsMoved();
    // Moves the editor to the row under the pointer unless the open one has the focus.
    void followPointer(int row);

    DropTableView* m_filesTableView;
    PayloadFilesModel* m_model;
    PayloadFileDelegate* m_delegate;
    QPersistentModelIndex m_editedRow;
    int m_addRowHeightAt = 0;
};

} // namespace cw
