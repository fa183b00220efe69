#include "app/panes/component/pi_doc_quit_applications_table_view_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/dropped_files.h"
#include "foundation/bundle.h"
#include "foundation/content_type.h"
#include "foundation/main_queue.h"

#include <QAction>
#include <QListWidgetItem>
#include <algorithm>
#include <map>

namespace cw {

PIDocQuitApplicationsTableViewController::PIDocQuitApplicationsTableViewController(
    QWidget* tableParent)
    : ComponentListTableController(tableParent) {
    OV_ASSERT_MAIN_THREAD();
    DropListView* table = tableView();
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    table->validateDrop = [this](const QMimeData& data) { return validateDrop(data); };
    table->acceptDrop = [this](const QMimeData& data) { return acceptDrop(data); };
    auto* remove = new QAction(tr("Delete"), table);
    remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this,
            &PIDocQuitApplicationsTableViewController::deleteSelection);
    table->addAction(remove);
    connect(table, &QListWidget::itemChanged, this,
            &PIDocQuitApplicationsTableViewController::textFieldChanged);
}

void PIDocQuitApplicationsTableViewController::reload() {
    OV_ASSERT_MAIN_THREAD();
    const std::vector<ListItem> selected = selectedItems(m_listItems.items);
    m_listItems = {};
    if (component())
        m_listItems.apps = component()->requireAppsNotRunning;
    for (const std::string& app : m_listItems.apps)
        m_listItems.items.push_back({app});

    // Rows are updated in place and surplus rows are kept until the next reload: a reload can run
    // from inside the edit of a row, whose item must outlive that edit.
    m_retiredRows.clear();
    reloadRows([this] {
        DropListView* table = tableView();
        const QSignalBlocker blocker(table); // filling rows is no edit
        const int count = static_cast<int>(m_listItems.items.size());
        while (table->count() > count)
            m_retiredRows.emplace_back(table->takeItem(table->count() - 1));
        for (int row = 0; row < count; ++row) {
            QListWidgetItem* item = table->item(row);
            if (!item) {
                item = new QListWidgetItem(table);
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            }
            item->setText(
                QString::fromStdString(m_listItems.items[static_cast<std::size_t>(row)].app));
        }
    });
    reselect(m_listItems.items, selected);
}

std::optional<std::string> PIDocQuitApplicationsTableViewController::selectedApp() const {
    OV_ASSERT_MAIN_THREAD();
    const ListItem* item = selectedItem(m_listItems.items);
    if (!item)
        return std::nullopt;
    return item->app;
}

void PIDocQuitApplicationsTableViewController::setSelectedApp(
    const std::optional<std::string>& app) {
    OV_ASSERT_MAIN_THREAD();
    std::vector<int> rows;
    if (app) {
        const auto found =
            std::find(m_listItems.items.begin(), m_listItems.items.end(), ListItem{*app});
        if (found != m_listItems.items.end())
            rows.push_back(static_cast<int>(found - m_listItems.items.begin()));
    }
    selectRows(rows);
}

void PIDocQuitApplicationsTableViewController::deleteSelection() {
    OV_ASSERT_MAIN_THREAD();
    if (selectedApp() && deleteSelectionHandler)
        deleteSelectionHandler();
}

void PIDocQuitApplicationsTableViewController::textFieldChanged(QListWidgetItem* item) {
    const int row = tableView()->row(item);
    if (row < 0 || !component())
        return;
    const std::string text = item->text().toStdString();
    if (text.empty()) {
        reload();
        return;
    }
    PkgComponent copy = *component();
    if (static_cast<std::size_t>(row) >= copy.requireAppsNotRunning.size())
        return; // rows out of step with the component
    copy.requireAppsNotRunning[static_cast<std::size_t>(row)] = text;
    if (updateComponentHandler)
        updateComponentHandler(copy);
}

bool PIDocQuitApplicationsTableViewController::validateDrop(const QMimeData& data) const {
    OV_ASSERT_MAIN_THREAD();
    const auto paths = droppedFilePaths(data);
    if (!paths)
        return false;
    return std::all_of(paths->begin(), paths->end(), [](const std::filesystem::path& path) {
        const auto type = ov::contentType(path);
        return type && type->conforms(ov::ContentType::application());
    });
}

bool PIDocQuitApplicationsTableViewController::acceptDrop(const QMimeData& data) {
    OV_ASSERT_MAIN_THREAD();
    if (!component())
        return false;
    const auto paths = droppedFilePaths(data);
    if (!paths)
        return false;
    // Keyed by the composed form: canonically equal identifiers are one entry, the first kept.
    std::map<std::string, std::string> identifiers;
    for (const std::string& app : component()->requireAppsNotRunning)
        identifiers.emplace(codePointSortKey(app), app);
    for (const std::filesystem::path& path : *paths) {
        try {
            if (const auto identifier = ov::Bundle::atPath(path).bundleIdentifier())
                identifiers.emplace(codePointSortKey(*identifier), *identifier);
        } catch (const std::exception&) {
            // Not a bundle: it adds nothing.
        }
    }
    PkgComponent copy = *component();
    copy.requireAppsNotRunning.clear();
    for (const auto& [key, app] : identifiers)
        copy.requireAppsNotRunning.push_back(app);
    if (updateComponentHandler)
        updateComponentHandler(copy);
    return true;
}

} // namespace cw
