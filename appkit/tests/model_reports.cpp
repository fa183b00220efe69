/*
 * Collects a model's signals while the caller's action runs and joins them into one line. Each
 * handler appends a short entry to a local list, and the entries are joined only after the action
 * has returned and the handlers are cut off.
 */
#include "appkit/tests/model_reports.h"

#include <vector>

namespace ov::test {

std::string modelReports(QAbstractItemModel& model, const std::function<void()>& action) {
    std::vector<std::string> seen;
    // Both ends are always written, so a single inserted row 2 reads "+2-2".
    const auto range = [](char sign, int first, int last) {
        return sign + std::to_string(first) + "-" + std::to_string(last);
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) {
                             seen.push_back(range('+', first, last));
                         }),
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             seen.push_back(range('-', first, last));
                         }),
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& first, const QModelIndex& last) {
                             // Unlike the ranges above, a change within one row is shortened: row
                             // 3 gives "~3", rows 3 to 5 give "~3-5". Columns are ignored.
                             seen.push_back("~" + std::to_string(first.row()) +
                                            (last.row() == first.row()
                                                 ? std::string()
                                                 : "-" + std::to_string(last.row())));
                         }),
        QObject::connect(&model, &QAbstractItemModel::modelReset,
                         [&] { seen.emplace_back("reset"); }),
        QObject::connect(&model, &QAbstractItemModel::layoutChanged,
                         [&] { seen.emplace_back("layout"); }),
    };
    action();
    // The handlers hold `seen` by reference and the model outlives this call, so they must be
    // disconnected before returning.
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    // An action that reports nothing gives an empty string.
    std::string joined;
    for (const std::string& report : seen)
        joined += (joined.empty() ? "" : " ") + report;
    return joined;
}

} // namespace ov::test
