/*
 * Serves one component's files as rows keyed by uid, followed by a row without a file.
 * setComponent() either hands the new files to setRows(), when the component is the one already
 * shown, or starts over with resetRows(). The item model methods then rely on file() being null
 * for the add row, which therefore has no data and cannot be edited.
 */
#include "app/panes/component/payload_files_model.h"

#include <filesystem>

namespace cw {

// With the uid as key, a file whose source or destination changed is still the same row.
PayloadFilesModel::PayloadFilesModel(QObject* parent)
    : KeyedListModel([](const PkgComponentFile& file) { return file.uid; }, parent) {}

PayloadFilesModel::~PayloadFilesModel() = default;

void PayloadFilesModel::setComponent(const std::optional<PkgComponent>& component) {
    const std::optional<std::string> uid = component ? std::optional(component->uid) : std::nullopt;
    std::vector<PkgComponentFile> files;
    if (component) {
        files.reserve(capacityFor(component->files.size()));
        files.assign(component->files.begin(), component->files.end());
    }
    // Two empty uids compare equal as well, so the second test sends "still no component" to the
    // reset.
    if (uid == m_componentUID && uid) {
        setRows(std::move(files));
        return;
    }
    // Stored before the reset, so whoever reacts to the reset already reads the new
    // componentUID().
    m_componentUID = uid;
    resetRows(std::move(files));
}

const PkgComponentFile* PayloadFilesModel::file(int row) const {
    return rowValue(row);
}

int PayloadFilesModel::rowOf(const std::string& uid) const {
    return rowOfKey(uid);
}

int PayloadFilesModel::addRow() const {
    return static_cast<int>(rows().size());
}

std::string PayloadFilesModel::displayName(const PkgComponentFile& file) {
    if (!file.source.path)
        return "?";
    // Normalising settles dots before the name is taken: "/a/b/.." becomes "/a/", whose last name
    // is empty, and the parent step below yields "a".
    const std::filesystem::path normal =
        std::filesystem::path(*file.source.path).lexically_normal();
    std::filesystem::path name = normal.filename();
    // A trailing separator leaves an empty last name; the one before it is meant.
    if (name.empty())
        name = normal.parent_path().filename();
    // Paths that name no entry end here: an empty path, "/", "." and ".." all show "?".
    if (name.empty() || name == "/" || name == "." || name == "..")
        return "?";
    return name.string();
}

int PayloadFilesModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has 0. A component with 3 files gives 4 rows, no
    // component gives 1.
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
