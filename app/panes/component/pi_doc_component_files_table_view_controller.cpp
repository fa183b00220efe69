/*
 * Shows a component's payload files in a table and turns what the user does there into edits for
 * its owner. setComponent fills the model, and the model's reset, insert and remove signals lead
 * to rowsMoved, which keeps the row heights and the open editor in step. Pointer movement and
 * clicks both reach fileRow, which swaps the single live editor tracked by m_editedRow. Row
 * changes, deletions and drops go to editComponentHandler as functions to apply, so the table
 * shows them once setComponent is called again.
 */
#include "app/panes/component/pi_doc_component_files_table_view_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/dropped_files.h"
#include "app/panes/component/payload_file_delegate.h"
#include "app/panes/component/payload_files_model.h"
#include "app/panes/component/pi_doc_component_file_table_cell_view.h"
#include "appkit/appearance.h"
#include "appkit/editor_click_forwarding.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>

namespace cw {

PIDocComponentFilesTableViewController::PIDocComponentFilesTableViewController(QWidget* tableParent)
    : QObject(tableParent), m_filesTableView(new DropTableView(tableParent)),
      m_model(new PayloadFilesModel(this)), m_delegate(new PayloadFileDelegate(*this)) {
    m_filesTableView->setModel(m_model);
    m_filesTableView->setItemDelegate(m_delegate);
    m_filesTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_filesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_filesTableView->setFocusPolicy(Qt::NoFocus);
    m_filesTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_filesTableView->setMouseTracking(true);
    QHeaderView* rows = m_filesTableView->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(kFileRowHeight);
    rows->setDefaultSectionSize(kFileRowHeight);
    m_filesTableView->validateDrop = [this](const QMimeData& data) { return validateDrop(data); };
    m_filesTableView->acceptDrop = [this](const QMimeData& data) { return acceptDrop(data); };
    // With 3 files growing to 5, the add row moves from 3 to 5: row 3 goes back to 84 and
    // rowsMoved gives row 5 the 100. With 5 shrinking to 2, the old position 5 is past the end, so
    // there is nothing to restore.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset keeps the heights by position: the old add row's may now be a file row's.
        if (m_addRowHeightAt != m_model->addRow() && m_addRowHeightAt < m_model->rowCount())
            m_filesTableView->setRowHeight(m_addRowHeightAt, kFileRowHeight);
        rowsMoved();
    });
    // Inserted and removed rows move the add row's height along with it.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { rowsMoved(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { rowsMoved(); });
    connect(m_filesTableView, &QAbstractItemView::entered, this,
            [this](const QModelIndex& index) { followPointer(index.row()); });
    new ov::EditorClickForwarding(*m_filesTableView, [this](const QModelIndex& index) -> QWidget* {
        // The open row's own controls receive clicks directly and the add row has no file, so
        // neither needs an editor opened.
        if (index == m_editedRow || !m_model->file(index.row()))
            return nullptr;
        return fileRow(index.row());
    });
    // No model signal has arrived yet, so the add row of the still empty table gets its height
    // here.
    rowsMoved();
}

PIDocComponentFilesTableViewController::~PIDocComponentFilesTableViewController() = default;

// Values count as equal when both the uid and the file list match, so the same files under another
// uid still reach the model. No component equals a model that holds no uid.
void PIDocComponentFilesTableViewController::setComponent(const PkgComponent* component) {
    // An equal value (the sidebar showing the pane again) copies nothing.
    if (component ? m_model->componentUID() == component->uid && m_model->rows() == component->files
                  : !m_model->componentUID())
        return;
    m_model->setComponent(component ? std::optional<PkgComponent>(*component) : std::nullopt);
}

void PIDocComponentFilesTableViewController::rowsMoved() {
    m_addRowHeightAt = m_model->addRow();
    m_filesTableView->setRowHeight(m_addRowHeightAt, kAddRowHeight);
    // Rows above the edited one came or went: its stripe may have changed.
    if (m_editedRow.isValid()) {
        if (QWidget* editor = m_filesTableView->indexWidget(m_editedRow))
            m_delegate->setEditorData(editor, m_editedRow);
    }
}

QColor PIDocComponentFilesTableViewController::rowBackground(int row) const {
    if (row % 2 == 1)
        return m_filesTableView->palette().color(QPalette::Window);
    const bool dark = ov::appearanceOfPalette(m_filesTableView->palette()) == ov::Appearance::dark;
    const double white = dark ? kDarkStripeWhite : kLightStripeWhite;
    return QColor::fromRgbF(white, white, white, 1.0);
}

// Asking for the row that is already open skips the swap and returns the existing widget, so a
// repeated call leaves its controls and focus alone.
PIDocComponentFileTableCellView* PIDocComponentFilesTableViewController::fileRow(int row) {
    if (!m_model->file(row))
        return nullptr;
    const QModelIndex index = m_model->index(row);
    if (m_editedRow != index) {
        if (m_editedRow.isValid()) {
            // Ends a text edit under way, which commits it, before its editor goes.
            QWidget* editor = m_filesTableView->indexWidget(m_editedRow);
            QWidget* focus = QApplication::focusWidget();
            if (editor && focus && editor->isAncestorOf(focus))
                focus->clearFocus();
            m_filesTableView->closePersistentEditor(m_editedRow);
        }
        m_editedRow = index;
        m_filesTableView->openPersistentEditor(index);
    }
    return qobject_cast<PIDocComponentFileTableCellView*>(m_filesTableView->indexWidget(index));
}

void PIDocComponentFilesTableViewController::followPointer(int row) {
    if (m_editedRow.isValid()) {
        QWidget* editor = m_filesTableView->indexWidget(m_editedRow);
        const QWidget* focus = QApplication::focusWidget();
        if (editor && focus && editor->isAncestorOf(focus))
            return;
    }
    if (m_model->file(row))
        (void)fileRow(row);
}

// Only the widget that is the open editor now gets a position; a row view already replaced, or one
// without a file, gets -1, so a late call from it changes nothing.
int PIDocComponentFilesTableViewController::rowOf(
    const PIDocComponentFileTableCellView* row) const {
    if (!row || !row->file() || !m_editedRow.isValid() ||
        m_filesTableView->indexWidget(m_editedRow) != row)
        return -1;
    return m_model->rowOf(row->file()->uid);
}

void PIDocComponentFilesTableViewController::updateFile(PIDocComponentFileTableCellView* row) {
    if (rowOf(row) < 0 || !editComponentHandler)
        return;
    // The file is copied into the function and matched by uid, not by row number, because the
    // component handed in may differ from the rows shown. If it no longer holds that uid, nothing
    // is stored.
    editComponentHandler([file = *row->file()](PkgComponent& component) {
        for (PkgComponentFile& stored : component.files) {
            if (stored.uid == file.uid) {
                stored = file;
                break;
            }
        }
    });
}

void PIDocComponentFilesTableViewController::deleteFile(PIDocComponentFileTableCellView* row) {
    if (rowOf(row) < 0 || !editComponentHandler)
        return;
    editComponentHandler(
        [uid = row->file()->uid](PkgComponent& component) { component.removeFile(uid); });
}

std::optional<std::filesystem::path>
PIDocComponentFilesTableViewController::documentFolderURL() const {
    return projectFolderOfWindow(*m_filesTableView);
}

bool PIDocComponentFilesTableViewController::validateDrop(const QMimeData& data) const {
    return data.hasUrls();
}

bool PIDocComponentFilesTableViewController::acceptDrop(const QMimeData& data) {
    const std::optional<std::filesystem::path> root = documentFolderURL();
    const auto paths = droppedFilePaths(data);
    if (!paths || !m_model->componentUID())
        return false;
    std::vector<PkgComponentFile> added;
    for (const std::filesystem::path& path : *paths)
        added.emplace_back(PkgFileReference::relativeTo(path, root));
    if (editComponentHandler) {
        // The function refers to the local list, so the handler must run it before returning and
        // must not keep it for later.
        editComponentHandler([&added](PkgComponent& component) {
            component.files.insert(component.files.end(), added.begin(), added.end());
        });
    }
    return true;
}

} // namespace cw
