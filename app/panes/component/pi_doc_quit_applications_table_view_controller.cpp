/*
 * Lists the identifiers in a component's requireAppsNotRunning as editable rows and turns edits,
 * deletions and drops into calls to the owner's handlers. reload() copies the list into
 * m_listItems and hands the same strings to the model, so row n, item n and entry n correspond. An
 * edit or a drop leaves those rows alone: it builds a changed copy of the component for
 * updateComponentHandler, and the table shows the outcome at the next reload(). Deleting is left
 * to deleteSelectionHandler.
 */
#include "app/panes/component/pi_doc_quit_applications_table_view_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/dropped_files.h"
#include "appkit/keyed_list_model.h"
#include "foundation/bundle.h"
#include "foundation/content_type.h"
#include "foundation/main_queue.h"

#include <QAction>
#include <algorithm>
#include <map>

namespace cw {

// One row per identifier, keyed by the identifier itself.
class PIDocQuitApplicationsTableViewController::Model : public ov::KeyedListModel<std::string> {
public:
    explicit Model(PIDocQuitApplicationsTableViewController& controller)
        : KeyedListModel([](const std::string& app) { return app; }, &controller),
          m_controller(controller) {}

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        const std::string* app = rowValue(index.row());
        if (!app || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return QString::fromStdString(*app);
    }
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override {
        return rowValue(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                     : Qt::NoItemFlags;
    }
    // Neither the model's rows nor dataChanged is touched here: the edit goes to the controller,
    // and the row gets its new text when reload() reads the updated component.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        return role == Qt::EditRole && m_controller.textFieldChanged(index.row(), value.toString());
    }

private:
    PIDocQuitApplicationsTableViewController& m_controller;
};

PIDocQuitApplicationsTableViewController::PIDocQuitApplicationsTableViewController(
    QWidget* tableParent)
    : ComponentListTableController(tableParent), m_model(new Model(*this)) {
    OV_ASSERT_MAIN_THREAD();
    setModel(m_model);
    DropListView* table = tableView();
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    // Both hooks hold a bare pointer to this controller, so the table must not handle a drop once
    // the controller is gone.
    table->validateDrop = [this](const QMimeData& data) { return validateDrop(data); };
    table->acceptDrop = [this](const QMimeData& data) { return acceptDrop(data); };
    auto* remove = new QAction(tr("Delete"), table);
    remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // The keys act only while the table itself has the focus; Backspace typed in an open row
    // editor edits the text and deletes no row.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this,
            &PIDocQuitApplicationsTableViewController::deleteSelection);
    table->addAction(remove);
}

PIDocQuitApplicationsTableViewController::~PIDocQuitApplicationsTableViewController() = default;

// Defined here because turning a Model* into a base pointer needs the complete Model class, which
// the header only declares.
QAbstractItemModel* PIDocQuitApplicationsTableViewController::model() const {
    return m_model;
}

void PIDocQuitApplicationsTableViewController::reload() {
    OV_ASSERT_MAIN_THREAD();
    // The selection is read as items before m_listItems is emptied, since old row numbers mean
    // nothing in the new list.
    const std::vector<ListItem> selected = selectedItems(m_listItems.items);
    m_listItems = {};
    if (component())
        m_listItems.apps = component()->requireAppsNotRunning;
    for (const std::string& app : m_listItems.apps)
        m_listItems.items.push_back({app});

    reloadRows([this] { m_model->setRows(m_listItems.apps); });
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
        // An unknown identifier leaves rows empty, which clears the selection. With the rows a, b,
        // a, asking for a gives row 0.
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

bool PIDocQuitApplicationsTableViewController::textFieldChanged(int row, const QString& text) {
    // An emptied row is no edit: the row shows its identifier again.
    if (row < 0 || !component() || text.isEmpty())
        return false;
    PkgComponent copy = *component();
    // Negative rows were refused above, so the cast can't wrap. With three entries, row 3 is
    // refused.
    if (static_cast<std::size_t>(row) >= copy.requireAppsNotRunning.size())
        return false; // rows out of step with the component
    copy.requireAppsNotRunning[static_cast<std::size_t>(row)] = text.toStdString();
    if (updateComponentHandler)
        updateComponentHandler(copy);
    return true;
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
    // The component's own entries go in first: emplace() ignores a key already present, so their
    // spelling wins over a dropped bundle's.
    for (const std::string& app : component()->requireAppsNotRunning)
        identifiers.emplace(codePointSortKey(app), app);
    for (const std::filesystem::path& path : *paths) {
        // The try sits inside the loop so that a path that throws costs only its own entry. A
        // bundle without an identifier is passed over too.
        try {
            if (const auto identifier = ov::Bundle::atPath(path).bundleIdentifier())
                identifiers.emplace(codePointSortKey(*identifier), *identifier);
        } catch (const std::exception&) {
            // Not a bundle: it adds nothing.
        }
    }
    PkgComponent copy = *component();
    // The list is rebuilt from the map, which sorts and removes duplicates at once: com.b, com.a,
    // com.b plus a dropped com.c becomes com.a, com.b, com.c. This happens even if the drop
    // brought no new identifier.
    copy.requireAppsNotRunning.clear();
    for (const auto& [key, app] : identifiers)
        copy.requireAppsNotRunning.push_back(app);
    if (updateComponentHandler)
        updateComponentHandler(copy);
    return true;
}

} // namespace cw
