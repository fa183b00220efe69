/*
 * Turns a component's extra files into list rows, and turns edits and drops into a changed copy of
 * the component that goes out through updateComponentHandler. The handlers here never touch the
 * rows themselves: m_listItems and the model change only in reload(), which fills both from
 * component() in the same order, so a row number is also an index into extraFiles. Selection
 * changes lead to followSelection(), which closes the live control at once but opens one through
 * the event queue. m_editedRow records which row holds that control, and the event filter and the
 * commit path both find their row through it.
 */
#include "app/panes/component/pi_doc_extra_files_table_view_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/dropped_files.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "appkit/keyed_list_model.h"
#include "appkit/widget_stamp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

namespace cw {

// One row per extra file, keyed by its stored path.
class PIDocExtraFilesTableViewController::Model : public ov::KeyedListModel<PkgFileReference> {
public:
    // References without a path share the empty string as their key.
    explicit Model(QObject* parent)
        : KeyedListModel([](const PkgFileReference& file) { return file.path.value_or(""); },
                         parent) {}

    // The delegate paints from the row value and not from this text, so these strings serve
    // tooltips, accessibility and other readers of the model.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        const PkgFileReference* file = rowValue(index.row());
        if (!file || !file->path)
            return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return QString::fromStdString(*file->path);
        return {};
    }
    // Rows are not marked editable: the control is opened with openPersistentEditor(), which does
    // not ask for that flag.
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override {
        return rowValue(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
};

// Paints each row with one hidden file-reference control; the editor is a live one.
class PIDocExtraFilesTableViewController::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(PIDocExtraFilesTableViewController& controller)
        : QStyledItemDelegate(&controller), m_controller(controller) {}

    // One control serves all rows. It is loaded with a row's reference just before that row is
    // painted, and the reload is skipped when it already holds an equal reference, as when the
    // same row is painted twice running.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const PkgFileReference* file = m_controller.m_model->rowValue(index.row());
        if (!file)
            return;
        if (!m_stamp) {
            m_stamp = new PkgFileReferenceControl(m_controller.tableView()->viewport());
            m_stamp->hide();
        }
        if (m_stamp->fileReference() != *file) {
            m_stamp->setFileReference(*file);
            m_stamp->updateDisplay();
        }
        m_painter.paint(*painter, option.rect, *m_stamp);
    }
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // A list stretches its rows to its width (and lays them out again when it is resized).
        return {1, kRowHeight};
    }
    // The filter lets the controller see clicks and focus before the control does. The controller
    // is also the context of the connection, so the lambda cannot run after either object is
    // destroyed.
    [[nodiscard]] QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const override {
        auto* control = new PkgFileReferenceControl(parent);
        control->installEventFilter(&m_controller);
        connect(
            control, &PkgFileReferenceControl::actionSent, &m_controller,
            [controller = &m_controller, control] { controller->fileReferenceChanged(control); });
        return control;
    }
    // An equal reference is left alone, so a refresh of the row does not reset what the control
    // shows.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* control = qobject_cast<PkgFileReferenceControl*>(editor);
        const PkgFileReference* file = m_controller.m_model->rowValue(index.row());
        // A control being typed in keeps its text.
        if (!control || !file || control->hasFocus() || control->fileReference() == *file)
            return;
        control->setFileReference(*file);
        control->updateDisplay();
    }
    // The override has to stay although it is empty: the base version would write the editor's
    // user property into the model.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {
        // The control commits through the controller itself.
    }
    // The editor takes the same rectangle that paint() draws into, so the row does not shift when
    // its painted image gives way to the live control.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

private:
    PIDocExtraFilesTableViewController& m_controller;
    // The viewport owns the control, so the pointer clears itself if the viewport deletes it. It
    // is mutable because paint() is const and creates the control on first use.
    mutable QPointer<PkgFileReferenceControl> m_stamp;
    mutable ov::WidgetStamp m_painter;
};

PIDocExtraFilesTableViewController::PIDocExtraFilesTableViewController(QWidget* tableParent)
    : ComponentListTableController(tableParent), m_model(new Model(this)) {
    setModel(m_model);
    DropListView* table = tableView();
    table->setItemDelegate(new Delegate(*this));
    table->setResizeMode(QListView::Adjust);
    // Double clicks and edit keys must not open an editor of the view's own, which m_editedRow
    // would not know about.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->validateDrop = [this](const QMimeData& data) { return validateDrop(data); };
    table->acceptDrop = [this](const QMimeData& data) { return acceptDrop(data); };
    table->keyDown = [this](const QKeyEvent& event) { return keyDown(event); };
    // Fetched after setModel(), because a view gets a new selection model along with a new model,
    // and connections to an earlier one would hear nothing.
    QItemSelectionModel* selection = table->selectionModel();
    // Both signals are needed: a toggle can deselect the current row without moving it, and the
    // current row can move while the selection stays the same.
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { followSelection(); });
    connect(selection, &QItemSelectionModel::currentChanged, this, [this] { followSelection(); });
}

PIDocExtraFilesTableViewController::~PIDocExtraFilesTableViewController() = default;

QAbstractItemModel* PIDocExtraFilesTableViewController::model() const {
    return m_model;
}

void PIDocExtraFilesTableViewController::reload() {
    // Taken by value before m_listItems is replaced, since a row number may stand for another file
    // afterwards.
    const std::vector<ListItem> selected = selectedItems(m_listItems.items);
    m_listItems = {};
    if (component())
        m_listItems.files = component()->extraFiles;
    for (const PkgFileReference& file : m_listItems.files)
        m_listItems.items.push_back({file});

    reloadRows([this] { m_model->setRows(m_listItems.files); });
    reselect(m_listItems.items, selected);
    // Called directly so that the editor is settled even when the reload and the new selection
    // sent no signal.
    followSelection();
}

void PIDocExtraFilesTableViewController::followSelection() {
    const QModelIndex current = tableView()->currentIndex();
    const bool selected = current.isValid() && tableView()->selectionModel()->isSelected(current);
    if (!selected) {
        closeEditor();
        return;
    }
    // One waiting request is enough, because the queued call reads the current row when it runs.
    // If row 1 and then row 3 is selected before the event loop turns, only row 3 gets an editor.
    if (current == m_editedRow || m_openPending)
        return;
    // Opened once the click that selected the row is over: the view hands the focus to an
    // editor under the release, and the click that selects a row must not go into its control.
    m_openPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before opening, so that a selection change caused by the opening can queue a
            // request again.
            m_openPending = false;
            const QModelIndex current = tableView()->currentIndex();
            if (current.isValid() && tableView()->selectionModel()->isSelected(current))
                (void)fileControl(current.row());
        },
        Qt::QueuedConnection);
}

void PIDocExtraFilesTableViewController::closeEditor() {
    // Calls made by the commit below see no edited row.
    const QPersistentModelIndex closing = std::exchange(m_editedRow, QPersistentModelIndex());
    if (!closing.isValid())
        return;
    // Ends a text edit under way, which commits it, before its editor goes.
    QWidget* editor = tableView()->indexWidget(closing);
    QWidget* focus = QApplication::focusWidget();
    if (editor && focus && (editor == focus || editor->isAncestorOf(focus)))
        focus->clearFocus();
    if (closing.isValid())
        tableView()->closePersistentEditor(closing);
}

PkgFileReferenceControl* PIDocExtraFilesTableViewController::fileControl(int row) {
    if (!m_model->rowValue(row))
        return nullptr;
    const QModelIndex index = m_model->index(row);
    if (m_editedRow != index) {
        closeEditor();
        if (!m_model->rowValue(row))
            return nullptr; // the commit took the row away
        // The index is made again because a plain QModelIndex must not be kept across changes to
        // the model.
        m_editedRow = m_model->index(row);
        tableView()->openPersistentEditor(m_editedRow);
        // The view selects a new editor's text; the control shows its path as it does elsewhere.
        if (auto* control =
                qobject_cast<PkgFileReferenceControl*>(tableView()->indexWidget(m_editedRow)))
            control->deselect();
    }
    return qobject_cast<PkgFileReferenceControl*>(tableView()->indexWidget(m_editedRow));
}

// Climbs from the view through its parents, so a child widget of the control counts as the
// control. A null view gives -1, and so does a missing editor, because the loop stops before it
// could compare null with null.
int PIDocExtraFilesTableViewController::rowOfEditor(const QWidget* view) const {
    if (!m_editedRow.isValid())
        return -1;
    const QWidget* editor = tableView()->indexWidget(m_editedRow);
    for (; view; view = view->parentWidget()) {
        if (view == editor)
            return m_editedRow.row();
    }
    return -1;
}

std::optional<PkgFileReference> PIDocExtraFilesTableViewController::selectedFile() const {
    const ListItem* item = selectedItem(m_listItems.items);
    if (!item)
        return std::nullopt;
    return item->file;
}

void PIDocExtraFilesTableViewController::deleteSelection() {
    if (selectedFile() && deleteSelectionHandler)
        deleteSelectionHandler();
}

bool PIDocExtraFilesTableViewController::keyDown(const QKeyEvent& event) {
    // Typing on the list goes nowhere: the view would hand it to the selected row's control,
    // replacing its path. Tab reaches the control.
    const bool typed =
        !event.text().isEmpty() && event.text().at(0).isPrint() &&
        !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed)
        return true;
    // The text of Backspace is a control character and not printable, so the key gets past the
    // test above. Shortcuts such as Ctrl+A get past it too and return false here, which leaves
    // them to the view.
    if (event.key() != Qt::Key_Backspace || !selectedFile())
        return false;
    if (deleteSelectionHandler)
        deleteSelectionHandler();
    return true;
}

// Works on a copy of the component. A control left without a reference removes its entry: with
// three files, clearing row 1 leaves the former entries 0 and 2.
void PIDocExtraFilesTableViewController::fileReferenceChanged(PkgFileReferenceControl* control) {
    const int row = rowOfEditor(control);
    if (row < 0 || !component())
        return;
    PkgComponent copy = *component();
    const auto index = static_cast<std::size_t>(row);
    if (index >= copy.extraFiles.size())
        return; // rows out of step with the component
    if (control->fileReference())
        copy.extraFiles[index] = *control->fileReference();
    else
        copy.extraFiles.erase(copy.extraFiles.begin() + row);
    // Comes last because the handler may reload the list, after which the row and the control may
    // no longer belong together.
    if (updateComponentHandler)
        updateComponentHandler(copy);
}

bool PIDocExtraFilesTableViewController::eventFilter(QObject* watched, QEvent* event) {
    // A click on the control of an unselected row is a click on the row.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        // Gives -1 when the watched object is not a widget or lies outside the open editor, and
        // the event then passes through.
        const int row = rowOfEditor(qobject_cast<QWidget*>(watched));
        const std::vector<int> rows = selectedRows();
        if (row >= 0 && std::find(rows.begin(), rows.end(), row) == rows.end()) {
            if (event->type() == QEvent::MouseButtonPress) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const Qt::KeyboardModifiers modifiers = mouse->modifiers();
                auto flags = QItemSelectionModel::ClearAndSelect;
                // Ctrl or Meta adds the row to the selection instead of replacing it, as on a row
                // without a control.
                if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
                    flags = QItemSelectionModel::Toggle;
                tableView()->selectionModel()->setCurrentIndex(tableView()->model()->index(row, 0),
                                                               flags);
            }
            // The focus goes to the list and the event is swallowed, so the control neither places
            // a cursor nor starts an edit. A focus event alone leaves the selection as it was.
            tableView()->setFocus();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

std::optional<std::filesystem::path> PIDocExtraFilesTableViewController::documentFolderURL() const {
    return projectFolderOfWindow(*tableView());
}

// Only a first check while dragging: acceptDrop() can still refuse the data when
// droppedFilePaths() gives no paths.
bool PIDocExtraFilesTableViewController::validateDrop(const QMimeData& data) const {
    return data.hasUrls();
}

// The name is cut from the stored path without touching the disk: "tools/lib/" loses its slash and
// sorts as "lib", while "/" and a missing path give an empty name. The sort is stable, so equal
// names from different folders keep their order.
void PIDocExtraFilesTableViewController::sortByFileName(std::vector<PkgFileReference>& files) {
    const auto name = [](const PkgFileReference& file) {
        if (!file.path)
            return std::string();
        std::string_view path = *file.path;
        while (path.size() > 1 && path.ends_with('/'))
            path.remove_suffix(1);
        const std::size_t slash = path.rfind('/');
        if (path == "/")
            return std::string();
        return codePointSortKey(slash == std::string_view::npos ? path : path.substr(slash + 1));
    };
    std::stable_sort(files.begin(), files.end(),
                     [&name](const PkgFileReference& a, const PkgFileReference& b) {
                         return name(a) < name(b);
                     });
}

bool PIDocExtraFilesTableViewController::acceptDrop(const QMimeData& data) {
    const std::optional<std::filesystem::path> root = documentFolderURL();
    if (!data.hasUrls() || !component())
        return false;
    const auto paths = droppedFilePaths(data);
    if (!paths)
        return false;
    std::vector<PkgFileReference> files;
    // Whole references are compared. Entries already listed pass through here too, so a drop also
    // merges duplicates among them.
    const auto add = [&files](PkgFileReference file) {
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(std::move(file));
    };
    // Listed entries go in before the dropped ones, so with the stable sort they stay ahead of new
    // files of the same name. With b.sh and a.sh listed, dropping c.sh and an equal reference to
    // b.sh gives a.sh, b.sh, c.sh.
    for (const PkgFileReference& file : component()->extraFiles)
        add(file);
    for (const std::filesystem::path& path : *paths)
        add(PkgFileReference::relativeTo(path, root));
    sortByFileName(files);
    PkgComponent copy = *component();
    copy.extraFiles = std::move(files);
    if (updateComponentHandler)
        updateComponentHandler(copy);
    return true;
}

} // namespace cw
