#include "app/panes/component/pi_doc_component_files_table_view_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/dropped_files.h"
#include "app/panes/component/pi_doc_component_file_table_cell_view.h"
#include "appkit/appearance.h"

#include <QLabel>
#include <QMimeData>

namespace cw {

PIDocComponentFilesTableViewController::PIDocComponentFilesTableViewController(QWidget* tableParent)
    : QObject(tableParent), m_filesTableView(new DropListView(tableParent)) {
    m_filesTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_filesTableView->setFocusPolicy(Qt::NoFocus);
    m_filesTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_filesTableView->validateDrop = [this](const QMimeData& data) { return validateDrop(data); };
    m_filesTableView->acceptDrop = [this](const QMimeData& data) { return acceptDrop(data); };
}

PIDocComponentFilesTableViewController::~PIDocComponentFilesTableViewController() = default;

void PIDocComponentFilesTableViewController::setComponent(std::optional<PkgComponent> component) {
    m_component = std::move(component);
    m_listItems = {};
    if (m_component)
        m_listItems.files = m_component->files;
    for (const PkgComponentFile& file : m_listItems.files)
        m_listItems.items.push_back({file});
    m_listItems.items.push_back({std::nullopt});
    reloadData();
}

void PIDocComponentFilesTableViewController::reloadData() {
    m_filesTableView->clear();
    const bool dark = ov::appearanceOfPalette(m_filesTableView->palette()) == ov::Appearance::dark;
    const double white = dark ? kDarkStripeWhite : kLightStripeWhite;
    const QColor stripe = QColor::fromRgbF(white, white, white, 1.0);
    const QColor window = m_filesTableView->palette().color(QPalette::Window);
    for (std::size_t index = 0; index < m_listItems.items.size(); ++index) {
        const ListItem& entry = m_listItems.items[index];
        auto* item = new QListWidgetItem(m_filesTableView);
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(index % 2 == 1 ? window : stripe);
        QWidget* view = nullptr;
        if (entry.file) {
            auto* row = new PIDocComponentFileTableCellView;
            row->setTableViewController(this);
            row->setFile(entry.file);
            view = row;
            item->setSizeHint(QSize(0, kFileRowHeight));
        } else {
            auto* hint = new QLabel(tr("Drop files and folders here to add them to the package."));
            hint->setAlignment(Qt::AlignCenter);
            hint->setEnabled(false);
            view = hint;
            item->setSizeHint(QSize(0, kAddRowHeight));
        }
        m_filesTableView->setItemWidget(item, view);
    }
}

PIDocComponentFileTableCellView* PIDocComponentFilesTableViewController::fileRow(int row) const {
    QListWidgetItem* item = m_filesTableView->item(row);
    if (!item)
        return nullptr;
    return qobject_cast<PIDocComponentFileTableCellView*>(m_filesTableView->itemWidget(item));
}

int PIDocComponentFilesTableViewController::rowForView(const QWidget* view) const {
    for (int row = 0; row < m_filesTableView->count(); ++row) {
        if (m_filesTableView->itemWidget(m_filesTableView->item(row)) == view)
            return row;
    }
    return -1;
}

void PIDocComponentFilesTableViewController::updateFile(PIDocComponentFileTableCellView* row) {
    if (!row || !row->file() || rowForView(row) < 0 || !m_component)
        return;
    PkgComponent copy = *m_component;
    for (PkgComponentFile& file : copy.files) {
        if (file.uid == row->file()->uid) {
            file = *row->file();
            break;
        }
    }
    if (updateComponentHandler)
        updateComponentHandler(copy);
}

void PIDocComponentFilesTableViewController::deleteFile(PIDocComponentFileTableCellView* row) {
    if (!row || !row->file() || rowForView(row) < 0 || !m_component)
        return;
    PkgComponent copy = *m_component;
    copy.removeFile(row->file()->uid);
    if (updateComponentHandler)
        updateComponentHandler(copy);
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
    if (!paths || !m_component)
        return false;
    PkgComponent copy = *m_component;
    for (const std::filesystem::path& path : *paths)
        copy.files.emplace_back(PkgFileReference::relativeTo(path, root));
    if (updateComponentHandler)
        updateComponentHandler(copy);
    return true;
}

} // namespace cw
