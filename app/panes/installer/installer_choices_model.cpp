/*
 * Presents the stored component rows as two columns and passes a tick on to the owner through
 * checkHandler. data(), flags() and setData() all consult m_choices, so the look of a box, whether
 * it is enabled and whether a tick is accepted switch together. setData() writes nothing into the
 * row, so data() keeps returning the old state until a new row replaces it.
 */
#include "app/panes/installer/installer_choices_model.h"

namespace cw {

InstallerChoicesModel::InstallerChoicesModel(QObject* parent)
    : KeyedListModel([](const InstallerChoiceRow& row) { return row.uid; }, parent, 2) {}

void InstallerChoicesModel::setChoices(bool choices) {
    if (choices == m_choices)
        return;
    m_choices = choices;
    // An empty list has no last row: rowCount() - 1 would be -1 and give an invalid index.
    if (rowCount() > 0)
        emit dataChanged(index(0, checkboxColumn), index(rowCount() - 1, checkboxColumn),
                         {Qt::CheckStateRole});
}

QVariant InstallerChoicesModel::data(const QModelIndex& index, int role) const {
    const InstallerChoiceRow* row = rowValue(index.row());
    if (!row)
        return {};
    const QString name = QString::fromStdString(row->name);
    if (index.column() == checkboxColumn) {
        if (role == Qt::DisplayRole)
            return name;
        // A row with selectedByDefault false reads Checked while m_choices is false and Unchecked
        // once it is true.
        if (role == Qt::CheckStateRole)
            return !m_choices || row->selectedByDefault ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    const QString description = QString::fromStdString(row->description.value_or(""));
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return description;
    if (role == Qt::UserRole)
        return name;
    if (role == Qt::AccessibleTextRole)
        return name + QStringLiteral(": ") + description;
    return {};
}

Qt::ItemFlags InstallerChoicesModel::flags(const QModelIndex& index) const {
    if (!rowValue(index.row()))
        return Qt::NoItemFlags;
    if (index.column() == checkboxColumn)
        return m_choices ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool InstallerChoicesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const InstallerChoiceRow* row = rowValue(index.row());
    // Only a check state for column 0 gets past this test; a description edit returns false.
    if (!row || index.column() != checkboxColumn || role != Qt::CheckStateRole || !m_choices ||
        !checkHandler)
        return false;
    checkHandler(row->uid, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

} // namespace cw
