/*
 * Paints the payload rows and runs the editor of the row being edited. Each call fetches the file
 * from the controller's model by row number; a null file marks the add row, which gets a hint and
 * no editor. paint() renders file rows through a hidden row view, while createEditor() makes a
 * live one tied to the controller and setEditorData() keeps it in step with the model. Edits go
 * from the row view to the controller, so nothing is written back through the delegate.
 */
#include "app/panes/component/payload_file_delegate.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/payload_files_model.h"
#include "app/panes/component/pi_doc_component_file_table_cell_view.h"
#include "app/panes/component/pi_doc_component_files_table_view_controller.h"

#include <QPainter>

namespace cw {

namespace {

// Shows only on a widget that fills its background with the Window role, as createEditor()
// arranges.
void fillRow(QWidget& row, const QColor& color) {
    QPalette palette = row.palette();
    palette.setColor(QPalette::Window, color);
    row.setPalette(palette);
}

} // namespace

PayloadFileDelegate::PayloadFileDelegate(PIDocComponentFilesTableViewController& controller)
    : QStyledItemDelegate(&controller), m_controller(controller) {}

PayloadFileDelegate::~PayloadFileDelegate() = default;

void PayloadFileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->fillRect(option.rect, m_controller.rowBackground(index.row()));
    const PkgComponentFile* file = m_controller.model()->file(index.row());
    if (!file) {
        // The painter is shared with the rows drawn next, so the changed pen must not outlive this
        // one.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::WindowText));
        painter->drawText(option.rect, Qt::AlignCenter,
                          PIDocComponentFilesTableViewController::tr(
                              "Drop files and folders here to add them to the package."));
        painter->restore();
        return;
    }
    // The guarded pointer turns null if the table deletes the view, and the next paint makes
    // another. It is given no table controller, so it can commit nothing.
    if (!m_stamp) {
        QWidget* table = m_controller.filesTableView()->viewport();
        m_stamp = new PIDocComponentFileTableCellView(table);
        m_stamp->hide();
    }
    // Filling the view looks up an icon and resets every control, so it is skipped when the last
    // row drawn had an equal file.
    if (!m_stamp->file() || !(*m_stamp->file() == *file))
        m_stamp->setFile(*file);
    m_painter.paint(*painter, option.rect, *m_stamp);
}

QSize PayloadFileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {0, m_controller.model()->file(index.row())
                   ? PIDocComponentFilesTableViewController::kFileRowHeight
                   : PIDocComponentFilesTableViewController::kAddRowHeight};
}

QWidget* PayloadFileDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    if (!m_controller.model()->file(index.row()))
        return nullptr;
    auto* row = new PIDocComponentFileTableCellView(parent);
    row->setTableViewController(&m_controller);
    // The editor lies on top of the painted row, whose text would show through an unfilled one.
    row->setAutoFillBackground(true);
    row->setBackgroundRole(QPalette::Window); // not the table's white base
    fillRow(*row, m_controller.rowBackground(index.row()));
    return row;
}

void PayloadFileDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* row = qobject_cast<PIDocComponentFileTableCellView*>(editor);
    const PkgComponentFile* file = m_controller.model()->file(index.row());
    if (!row || !file)
        return;
    // Set even when the file is equal: the colour goes by row number, which an insertion or
    // removal further up can change.
    fillRow(*row, m_controller.rowBackground(index.row()));
    // Refilling resets the destination field and would wipe out text being typed, so an equal file
    // leaves the controls alone.
    if (!row->file() || !(*row->file() == *file))
        row->setFile(*file);
}

void PayloadFileDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Row views commit their edits through the table controller.
}

void PayloadFileDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

} // namespace cw
