// What the two list tables of the component settings pane share: the table (a DropListView over
// the controller's model, rows of one height), the owner's three handlers, the flag that keeps
// reloads from reporting selection changes, and the selection helpers through which a reload
// keeps the selected entries by value.
//
// The controllers never write the model; the owner commits what updateComponentHandler hands
// it, assigns the committed component and reloads.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/model/pkg_component.h"

#include <QObject>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QWidget;

namespace cw {

class DropListView;

class ComponentListTableController : public QObject {
    Q_OBJECT

public:
    explicit ComponentListTableController(QWidget* tableParent);
    ~ComponentListTableController() override;

    [[nodiscard]] DropListView* tableView() const { return m_tableView; }
    [[nodiscard]] const std::optional<PkgComponent>& component() const { return m_component; }
    // Assigning changes nothing on screen; reload() shows it.
    void setComponent(std::optional<PkgComponent> component) { m_component = std::move(component); }
    [[nodiscard]] bool ignoreSelectionChangeInTableView() const { return m_ignoreSelectionChange; }

    std::function<void()> selectionDidChangeHandler;
    std::function<void()> deleteSelectionHandler;
    std::function<void(const PkgComponent&)> updateComponentHandler;

    // The selected rows, ascending.
    [[nodiscard]] std::vector<int> selectedRows() const;
    // The row a single selection names: the current row when it is selected, else the last
    // selected row; -1 without a selection.
    [[nodiscard]] int selectedRow() const;
    // Selects exactly `rows` (reported like a user's change).
    void selectRows(const std::vector<int>& rows);

    // The row of the first of `items` equal to `item`; -1 when none is.
    template <class Item>
    [[nodiscard]] static int firstRowOf(const std::vector<Item>& items, const Item& item) {
        const auto found = std::find(items.begin(), items.end(), item);
        return found == items.end() ? -1 : static_cast<int>(found - items.begin());
    }
    // The entry of selectedRow(); null without a selection or outside `items`.
    template <class Item>
    [[nodiscard]] const Item* selectedItem(const std::vector<Item>& items) const {
        const int row = selectedRow();
        return row < 0 || row >= static_cast<int>(items.size())
                   ? nullptr
                   : &items[static_cast<std::size_t>(row)];
    }
    // The entries of the selected rows that lie within `items`, in row order.
    template <class Item>
    [[nodiscard]] std::vector<Item> selectedItems(const std::vector<Item>& items) const {
        std::vector<Item> selected;
        for (int row : selectedRows()) {
            if (row < static_cast<int>(items.size()))
                selected.push_back(items[static_cast<std::size_t>(row)]);
        }
        return selected;
    }
    // Selects the first row of each entry of `selected` still in `items`, then reports the
    // selection.
    template <class Item>
    void reselect(const std::vector<Item>& items, const std::vector<Item>& selected) {
        std::vector<int> rows;
        for (const Item& item : selected) {
            if (const int row = firstRowOf(items, item); row >= 0)
                rows.push_back(row);
        }
        selectRows(rows);
        if (selectionDidChangeHandler)
            selectionDidChangeHandler();
    }

protected:
    // Shows `model` in the table; called once, by the constructor of the controller.
    void setModel(QAbstractItemModel* model);
    // Brings the rows to the component with the selection change reports held back.
    void reloadRows(const std::function<void()>& update);

private:
    DropListView* m_tableView;
    std::optional<PkgComponent> m_component;
    bool m_ignoreSelectionChange = false;
};

} // namespace cw
