// The table of the applications that must not be running while a component installs: one
// editable row per bundle identifier of the component (order kept, duplicates allowed).
// The rows are a model (matched by value, so a reload changes only the rows that differ); the
// view's one line editor edits the row being edited. Editing a row replaces that entry (an
// emptied row shows its identifier again); dropping application bundles adds their identifiers,
// and every drop leaves the whole list without duplicates and sorted in plain code-point order.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws; a
// drop that is not all applications is refused.
#pragma once

#include "app/panes/component/component_list_table_controller.h"

#include <string>

class QAbstractItemModel;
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
    ~PIDocQuitApplicationsTableViewController() override;

    // The rows: display and edit roles hold the identifier; setting the edit role is the user's
    // edit of the row.
    [[nodiscard]] QAbstractItemModel* model() const;

    [[nodiscard]] const ListItems& listItems() const { return m_listItems; }

    // Brings the rows to component(), selects again the first row of each identifier that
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
    class Model;
    // The edit of row `row`: true when it was taken.
    bool textFieldChanged(int row, const QString& text);

    ListItems m_listItems;
    Model* m_model;
};

} // namespace cw
