/*
 * Reads and sets a list table's selection through the view's selection model and passes changes on
 * to the owner's selectionDidChangeHandler. A reload raises m_ignoreSelectionChange around the
 * model update, so the changes it causes stay unreported. setModel() has to run before the
 * selection methods, since the selection model and the row indexes they use come from the model it
 * installs.
 */
#include "app/panes/component/component_list_table_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "foundation/main_queue.h"

#include <QItemSelectionModel>
#include <algorithm>

namespace cw {

ComponentListTableController::ComponentListTableController(QWidget* tableParent)
    : QObject(tableParent), m_tableView(new DropListView(tableParent)) {
    OV_ASSERT_MAIN_THREAD();
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void ComponentListTableController::setModel(QAbstractItemModel* model) {
    m_tableView->setModel(model);
    // Connected after setModel() on the view, because a view gets a new selection model with each
    // model; an earlier connection would watch the old one.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_ignoreSelectionChange && selectionDidChangeHandler)
            selectionDidChangeHandler();
    });
}

ComponentListTableController::~ComponentListTableController() = default;

std::vector<int> ComponentListTableController::selectedRows() const {
    OV_ASSERT_MAIN_THREAD();
    std::vector<int> rows;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Qt lists selected rows without promising row order, and both selectedItems() and the
    // rows.back() below rely on ascending rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ComponentListTableController::selectedRow() const {
    OV_ASSERT_MAIN_THREAD();
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return -1;
    // The current row need not be selected, for instance after a Ctrl-click took it out: with rows
    // 1 and 4 selected and 2 current, the answer is 4.
    const int current = m_tableView->currentIndex().row();
    if (std::find(rows.begin(), rows.end(), current) != rows.end())
        return current;
    return rows.back();
}

void ComponentListTableController::selectRows(const std::vector<int>& rows) {
    OV_ASSERT_MAIN_THREAD();
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = m_tableView->model()->index(row, 0);
        selection.select(index, index);
    }
    QItemSelectionModel* model = m_tableView->selectionModel();
    // NoUpdate moves only the current row, so the selection changes in the single step below. With
    // rows {2, 5}, selectedRow() then answers 2. Empty rows just clear the selection.
    if (!rows.empty())
        model->setCurrentIndex(m_tableView->model()->index(rows.front(), 0),
                               QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
}

void ComponentListTableController::reloadRows(const std::function<void()>& update) {
    // Covers only changes reported while `update` runs; one delivered later reaches the handler.
    m_ignoreSelectionChange = true;
    update();
    m_ignoreSelectionChange = false;
}

} // namespace cw
