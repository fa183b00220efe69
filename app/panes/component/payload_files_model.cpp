#include "app/panes/component/payload_files_model.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace cw {

PayloadFilesModel::PayloadFilesModel(QObject* parent) : QAbstractListModel(parent) {}

PayloadFilesModel::~PayloadFilesModel() = default;

void PayloadFilesModel::setComponent(std::optional<PkgComponent> component) {
    if (m_component && component && m_component->uid == component->uid &&
        updateRows(component->files)) {
        // The rows already show these files; the rest of the value (name, settings) shows in no
        // row.
        m_component = std::move(component);
        return;
    }
    beginResetModel();
    m_component = std::move(component);
    endResetModel();
}

bool PayloadFilesModel::updateRows(const std::vector<PkgComponentFile>& files) {
    std::vector<PkgComponentFile>& shown = m_component->files;
    std::unordered_set<std::string> kept;
    kept.reserve(files.size());
    for (const PkgComponentFile& file : files)
        kept.insert(file.uid);

    // Removed files leave in runs, from the end so that the rows before stay where they are.
    for (int row = static_cast<int>(shown.size()) - 1; row >= 0;) {
        if (kept.count(shown[static_cast<std::size_t>(row)].uid)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !kept.count(shown[static_cast<std::size_t>(first - 1)].uid))
            --first;
        beginRemoveRows({}, first, row);
        shown.erase(shown.begin() + first, shown.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    std::unordered_set<std::string> old;
    old.reserve(shown.size());
    for (const PkgComponentFile& file : shown)
        old.insert(file.uid);
    std::size_t row = 0;
    for (std::size_t next = 0; next < files.size();) {
        if (row < shown.size() && shown[row].uid == files[next].uid) {
            if (!(shown[row] == files[next])) {
                shown[row] = files[next];
                const QModelIndex changed = index(static_cast<int>(row));
                emit dataChanged(changed, changed);
            }
            ++row;
            ++next;
            continue;
        }
        if (old.count(files[next].uid))
            return false; // moved
        std::size_t end = next;
        while (end < files.size() && !old.count(files[end].uid))
            ++end;
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row + (end - next) - 1));
        shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(row), files.begin() + next,
                     files.begin() + end);
        endInsertRows();
        row += end - next;
        next = end;
    }
    return row == shown.size();
}

const PkgComponentFile* PayloadFilesModel::file(int row) const {
    if (!m_component || row < 0 || row >= static_cast<int>(m_component->files.size()))
        return nullptr;
    return &m_component->files[static_cast<std::size_t>(row)];
}

int PayloadFilesModel::rowOf(const std::string& uid) const {
    if (!m_component)
        return -1;
    const auto& files = m_component->files;
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const PkgComponentFile& file) { return file.uid == uid; });
    return found == files.end() ? -1 : static_cast<int>(found - files.begin());
}

int PayloadFilesModel::addRow() const {
    return m_component ? static_cast<int>(m_component->files.size()) : 0;
}

std::string PayloadFilesModel::displayName(const PkgComponentFile& file) {
    if (!file.source.path)
        return "?";
    const std::filesystem::path normal =
        std::filesystem::path(*file.source.path).lexically_normal();
    std::filesystem::path name = normal.filename();
    // A trailing separator leaves an empty last name; the one before it is meant.
    if (name.empty())
        name = normal.parent_path().filename();
    if (name.empty() || name == "/" || name == "." || name == "..")
        return "?";
    return name.string();
}

int PayloadFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : addRow() + 1;
}

QVariant PayloadFilesModel::data(const QModelIndex& index, int role) const {
    const PkgComponentFile* shown = file(index.row());
    if (!shown)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(displayName(*shown));
    if (role == Qt::ToolTipRole && shown->source.path)
        return QString::fromStdString(*shown->source.path);
    return {};
}

Qt::ItemFlags PayloadFilesModel::flags(const QModelIndex& index) const {
    // File rows are edited through their row editor; no row can be selected.
    return file(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::ItemIsEnabled;
}

} // namespace cw
