// The table of the applications that must not be running while a component installs: one
// editable row per bundle identifier of the component (order kept, duplicates allowed).
// Editing a row replaces that entry (an emptied row shows its identifier again); dropping
// application bundles adds their identifiers, and every drop leaves the whole list without
// duplicates and sorted in plain code-point order.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws; a
// drop that is not all applications is refused.
#pragma once

#include "app/panes/component/component_list_table_controller.h"

#include <QListWidgetItem>
#include <memory>
#include <string>

class QMimeData;

namespace cw {

class PIDocQuitApplicationsTableViewController : public ComponentListTableController {
    Q_OBJECT

public:
    struct ListItem {
        std::string app;
        friend bool operator==(const ListItem&, const ListItem&) = default;
    };
    struct ListItems {
        std::vector<ListItem> items;
        std::vector<std::string> apps;
    };

    explicit PIDocQuitApplicationsTableViewController(QWidget* tableParent);

    [[nodiscard]] const ListItems& listItems() const { return m_listItems; }

    // Rebuilds the rows from component(), selects again the first row of each identifier that
    // was selected, then reports the selection.
    void reload();

    // The identifier of the selected row; none without one.
    [[nodiscard]] std::optional<std::string> selectedApp() const;
    // Selects the first row that holds `app`; none (or an unknown identifier) clears.
    void setSelectedApp(const std::optional<std::string>& app);

    // Whether deleteSelection() would do something.
    [[nodiscard]] bool canDeleteSelection() const { return selectedApp().has_value(); }
    void deleteSelection();

    [[nodiscard]] bool validateDrop(const QMimeData& data) const;
    bool acceptDrop(const QMimeData& data);

private:
    void textFieldChanged(QListWidgetItem* item);

    ListItems m_listItems;
    std::vector<std::unique_ptr<QListWidgetItem>> m_retiredRows;
};

} // namespace cw
