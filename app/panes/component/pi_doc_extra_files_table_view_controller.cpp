#include "app/panes/component/pi_doc_extra_files_table_view_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/dropped_files.h"
#include "app/panes/component/pkg_file_reference_control.h"

#include <QKeyEvent>
#include <QListWidgetItem>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

namespace cw {

PIDocExtraFilesTableViewController::PIDocExtraFilesTableViewController(QWidget* tableParent)
    : ComponentListTableController(tableParent) {
    DropListView* table = tableView();
    table->validateDrop = [this](const QMimeData& data) { return validateDrop(data); };
    table->acceptDrop = [this](const QMimeData& data) { return acceptDrop(data); };
    table->keyDown = [this](const QKeyEvent& event) { return keyDown(event); };
}

void PIDocExtraFilesTableViewController::reload() {
    const std::vector<ListItem> selected = selectedItems(m_listItems.items);
    m_listItems = {};
    if (component())
        m_listItems.files = component()->extraFiles;
    for (const PkgFileReference& file : m_listItems.files)
        m_listItems.items.push_back({file});

    reloadRows([this] {
        DropListView* table = tableView();
        table->clear();
        for (const ListItem& entry : m_listItems.items) {
            auto* item = new QListWidgetItem(table);
            item->setSizeHint(QSize(0, kRowHeight));
            auto* control = new PkgFileReferenceControl;
            control->setFileReference(entry.file);
            control->updateDisplay();
            control->installEventFilter(this);
            connect(control, &PkgFileReferenceControl::actionSent, this,
                    [this, control] { fileReferenceChanged(control); });
            table->setItemWidget(item, control);
        }
    });
    reselect(m_listItems.items, selected);
}

std::optional<PkgFileReference> PIDocExtraFilesTableViewController::selectedFile() const {
    const ListItem* item = selectedItem(m_listItems.items);
    if (!item)
        return std::nullopt;
    return item->file;
}

PkgFileReferenceControl* PIDocExtraFilesTableViewController::fileControl(int row) const {
    QListWidgetItem* item = tableView()->item(row);
    return item ? qobject_cast<PkgFileReferenceControl*>(tableView()->itemWidget(item)) : nullptr;
}

void PIDocExtraFilesTableViewController::deleteSelection() {
    if (selectedFile() && deleteSelectionHandler)
        deleteSelectionHandler();
}

bool PIDocExtraFilesTableViewController::keyDown(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Backspace || !selectedFile())
        return false;
    if (deleteSelectionHandler)
        deleteSelectionHandler();
    return true;
}

void PIDocExtraFilesTableViewController::fileReferenceChanged(PkgFileReferenceControl* control) {
    const int row = rowForView(control);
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
    if (updateComponentHandler)
        updateComponentHandler(copy);
}

bool PIDocExtraFilesTableViewController::eventFilter(QObject* watched, QEvent* event) {
    // A click on the control of an unselected row is a click on the row.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        const int row = rowForView(qobject_cast<QWidget*>(watched));
        const std::vector<int> rows = selectedRows();
        if (row >= 0 && std::find(rows.begin(), rows.end(), row) == rows.end()) {
            if (event->type() == QEvent::MouseButtonPress) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const Qt::KeyboardModifiers modifiers = mouse->modifiers();
                auto flags = QItemSelectionModel::ClearAndSelect;
                if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
                    flags = QItemSelectionModel::Toggle;
                tableView()->selectionModel()->setCurrentIndex(tableView()->model()->index(row, 0),
                                                               flags);
            }
            tableView()->setFocus();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

std::optional<std::filesystem::path> PIDocExtraFilesTableViewController::documentFolderURL() const {
    return projectFolderOfWindow(*tableView());
}

bool PIDocExtraFilesTableViewController::validateDrop(const QMimeData& data) const {
    return data.hasUrls();
}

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
    const auto add = [&files](PkgFileReference file) {
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(std::move(file));
    };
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
