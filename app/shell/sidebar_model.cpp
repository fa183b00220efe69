/*
 * Turns list items into keyed rows with display cells and serves them to the view. setListItems
 * rebuilds the whole list and setComponentItems one component's stretch of it; both go through
 * makeRows, then give the result to the base class. m_listItems and the base's rows describe the
 * same sequence by position, so a change to one must be made to the other. Cells are worked out
 * when rows are made, while icons wait until a decoration is first asked for. The drop target is a
 * row number, so it is cleared before rows move.
 */
#include "app/shell/sidebar_model.h"

#include "app/document/named_image.h"
#include "app/model/pkg_installer.h"
#include "app/shell/drag_pasteboard.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QMimeData>
#include <QSize>
#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace cw {

namespace {

using namespace sidebar;

SidebarModel::Cell groupCell(const QString& text) {
    return {QStringLiteral("group"), text, {}, false, false, {}};
}

SidebarModel::Cell generalCell(const QString& text, const QString& image, bool tinted = false) {
    return {QStringLiteral("generalItem"), text, image, true, tinted, {}};
}

// Content counts as set once it has a file for at least one locale; that picks both the image and
// the accent tint.
SidebarModel::Cell contentCell(const QString& text,
                               const PkgInstaller::LocalizedContentFile& content) {
    const bool set = !content.fileByLocale.empty();
    return generalCell(text,
                       set ? QStringLiteral("Sidebar_ContentSet_20")
                           : QStringLiteral("Sidebar_ContentUnset_20"),
                       set);
}

SidebarModel::Cell installerCell(const PkgInstaller& installer) {
    return {QStringLiteral("installer"),
            QString::fromStdString(installer.name()),
            QStringLiteral("PkgIcon"),
            false,
            false,
            {}};
}

// Falls back in steps: an unknown file uid gives a blank cell, and a file without a path or a
// usable name gets the placeholder text. The icon path comes from source.url() on its own, so a
// named file may still have no icon.
SidebarModel::Cell fileCell(const File& row, const PkgInstaller& installer) {
    SidebarModel::Cell cell{QStringLiteral("file"), {}, {}, false, false, {}};
    const PkgComponentFile* file = installer.findComponentFile(row.fileUID);
    if (!file)
        return cell;
    QString name;
    if (file->source.path) {
        // The last component of the stored path, as typed ("a/b/" names "b").
        std::filesystem::path path(*file->source.path);
        if (!path.has_filename())
            path = path.parent_path();
        name = QString::fromStdString(path.filename().string());
    }
    cell.text = name.isEmpty() ? QStringLiteral("<Missing>") : name;
    if (const std::optional<std::filesystem::path> url = file->source.url())
        cell.iconFile = QString::fromStdString(url->string());
    return cell;
}

// The key of a row among the rows: its kind and uids. A spacer is keyed by the row after it, so
// that the spacers stay with their components when components come or go.
std::string keyOf(const ListItem& item, const std::string& next) {
    // The number is the kind's position in ListItem. For component A with file f, the package row
    // is "7:A", the file row "5:A/f", and a spacer before that package "15>7:A". Kinds without a
    // uid need only the number, as each occurs at most once.
    std::string key = std::to_string(item.index());
    if (std::holds_alternative<TinyGap>(item))
        return key + ">" + next;
    if (const std::optional<std::string> component = componentUID(item))
        key += ":" + *component;
    if (const auto* file = std::get_if<File>(&item))
        key += "/" + file->fileUID;
    return key;
}

// The model's rows for `items`, the row after the last keyed `next`. A row `kept` answers for an
// item is taken as it is (with its image).
std::vector<SidebarRow>
makeRows(std::span<const ListItem> items, std::string next, const PkgInstaller& installer,
         const std::function<const SidebarRow*(const ListItem&)>& kept = {}) {
    std::vector<SidebarRow> rows(items.size());
    // Runs from the last row to the first, because a spacer's key needs the finished key of the
    // row below it.
    for (std::size_t row = rows.size(); row-- > 0;) {
        const ListItem& item = items[row];
        // Calling an empty std::function throws, so kept is tested before it is called. A row
        // taken over still supplies the next key for the row above.
        if (const SidebarRow* shown = kept ? kept(item) : nullptr)
            rows[row] = *shown;
        else
            rows[row] = {item, keyOf(item, next), SidebarModel::makeCell(item, installer),
                         std::nullopt};
        next = rows[row].key;
    }
    return rows;
}

} // namespace

SidebarModel::SidebarModel(QObject* parent)
    : KeyedListModel([](const SidebarRow& row) { return row.key; }, parent) {}

// Tries the kinds one by one. A spacer matches none and gets the empty cell, whose blank
// identifier tells the delegate to draw no content.
SidebarModel::Cell SidebarModel::makeCell(const ListItem& item, const PkgInstaller& installer) {
    if (std::holds_alternative<InstallerGroup>(item))
        return groupCell(tr("Installer"));
    if (std::holds_alternative<Installer>(item))
        return installerCell(installer);
    if (std::holds_alternative<BuildLog>(item)) {
        Cell cell = generalCell(tr("Build Log"), QStringLiteral("Sidebar_BuildLog_20"));
        cell.identifier = QStringLiteral("buildLog");
        return cell;
    }
    if (std::holds_alternative<Choices>(item))
        return generalCell(tr("Choices"), QStringLiteral("Sidebar_Choices_20"));
    if (std::holds_alternative<InstallerScript>(item))
        return generalCell(tr("Scripting"), QStringLiteral("Sidebar_Script_20"));
    if (const auto* file = std::get_if<File>(&item))
        return fileCell(*file, installer);
    if (std::holds_alternative<PackagesGroup>(item))
        return groupCell(tr("Packages"));
    if (const auto* package = std::get_if<Package>(&item)) {
        const PkgComponent* component = installer.findComponent(package->componentUID);
        if (!component)
            return {QStringLiteral("generalItem"), {}, {}, false, false, {}};
        return generalCell(QString::fromStdString(component->name),
                           component->builtPackageFile ? QStringLiteral("Sidebar_PackageBuilt_20")
                                                       : QStringLiteral("Sidebar_Package3_20"));
    }
    if (std::holds_alternative<NoPackageFiles>(item))
        return {QStringLiteral("noPackageFiles"), tr("No Files"), {}, false, false, {}};
    if (std::holds_alternative<AppearanceGroup>(item))
        return groupCell(tr("Appearance"));
    if (std::holds_alternative<Window>(item))
        return generalCell(tr("Window"), QStringLiteral("Sidebar_Window_20"),
                           installer.windowOptions.backgroundImageFile.has_value());
    if (std::holds_alternative<Introduction>(item))
        return contentCell(tr("Introduction"), installer.welcomeContent);
    if (std::holds_alternative<ReadMe>(item))
        return contentCell(tr("Read Me"), installer.readmeContent);
    if (std::holds_alternative<License>(item))
        return contentCell(tr("License"), installer.licenseContent);
    if (std::holds_alternative<Summary>(item))
        return contentCell(tr("Conclusion"), installer.conclusionContent);
    return {};
}

void SidebarModel::setListItems(ListItems items, const PkgInstaller& installer) {
    OV_ASSERT_MAIN_THREAD();
    // Cleared while the old rows are still in place, so the change is reported for the row that
    // was marked and not for whatever takes its number.
    setDropTargetRow(-1);
    // makeRows reads the list through a span, so it must run before the list is moved from. The
    // last row is never a spacer, so an empty next key is enough.
    std::vector<SidebarRow> rows = makeRows(items.items, {}, installer);
    m_listItems = std::move(items);
    setRows(std::move(rows));
}

bool SidebarModel::setComponentItems(const std::string& componentUID, const PkgInstaller& installer,
                                     const std::vector<std::string>& changedFileUIDs) {
    OV_ASSERT_MAIN_THREAD();
    const PkgComponent* component = installer.findComponent(componentUID);
    std::vector<ListItem>& shown = m_listItems.items;
    const auto first = std::find(shown.begin(), shown.end(), ListItem(Package{componentUID}));
    if (!component || first == shown.end())
        return false;
    // The component's rows are its package row and the file or "No Files" rows under it.
    const auto last = std::find_if(first + 1, shown.end(), [](const ListItem& item) {
        return !std::holds_alternative<File>(item) && !std::holds_alternative<NoPackageFiles>(item);
    });
    // Taken as numbers now, because the later erase invalidates both iterators. With a build and a
    // first component of two files, row is 7 and count is 3: the package row and both files.
    const int row = static_cast<int>(first - shown.begin());
    const int count = static_cast<int>(last - first);

    // The rows of the files the edit left alone stay as they are.
    const std::unordered_set<std::string_view> changed(changedFileUIDs.begin(),
                                                       changedFileUIDs.end());
    // Holds pointers to the model's current rows and views of their uids, so it must be used up
    // before replaceRows. makeRows copies the rows it finds here.
    std::unordered_map<std::string_view, const SidebarRow*> unchanged;
    unchanged.reserve(static_cast<std::size_t>(count));
    for (int shownRow = row; shownRow < row + count; ++shownRow) {
        const SidebarRow* value = rowValue(shownRow);
        const auto* file = std::get_if<File>(&value->item);
        // A file left out of changedFileUIDs keeps its old cell even if its path is different now,
        // so callers must list each file they edited. The package row and the placeholder are made
        // anew each time.
        if (file && !changed.count(file->fileUID))
            unchanged.emplace(file->fileUID, value);
    }
    const auto kept = [&unchanged](const ListItem& item) -> const SidebarRow* {
        const auto* file = std::get_if<File>(&item);
        const auto found = file ? unchanged.find(file->fileUID) : unchanged.end();
        return found == unchanged.end() ? nullptr : found->second;
    };

    setDropTargetRow(-1);
    std::vector<ListItem> items = componentItems(*component);
    const SidebarRow* after = rowValue(row + count);
    std::vector<SidebarRow> rows =
        makeRows(items, after ? after->key : std::string(), installer, kept);
    // Brought up to date before replaceRows, so code that reacts to the model's signals already
    // reads the new rows from listItems().
    const auto at = shown.erase(first, last);
    shown.insert(at, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    replaceRows(row, count, std::move(rows));
    return true;
}

const ListItem* SidebarModel::item(int row) const {
    OV_ASSERT_MAIN_THREAD();
    const SidebarRow* shown = rowValue(row);
    return shown ? &shown->item : nullptr;
}

void SidebarModel::updateInstallerRow(const PkgInstaller& installer) {
    OV_ASSERT_MAIN_THREAD();
    // The installer's key is just its kind number, "1", so the row is found with or without a
    // build log above it. Its list item holds no name, so m_listItems needs no change.
    const int row = rowOfKey(keyOf(Installer{}, {}));
    if (const SidebarRow* shown = rowValue(row)) {
        SidebarRow changed = *shown;
        changed.cell = installerCell(installer);
        changed.image.reset();
        setRow(row, std::move(changed));
    }
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    OV_ASSERT_MAIN_THREAD();
    const SidebarRow* row = rowValue(index.row());
    if (!row)
        return {};
    const Cell& cell = row->cell;
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::DecorationRole:
        // Fills the row's mutable cache from this const method. The null icon is stored first, so
        // a lookup that finds nothing is remembered too and the file system is not asked again for
        // this row. A file that turns up later gets its icon only once the row is made anew.
        if (!row->image) {
            row->image = QIcon();
            if (!cell.imageName.isEmpty()) {
                row->image = namedImage(cell.imageName);
            } else if (!cell.iconFile.isEmpty()) {
                // Only files that exist show their icon.
                std::error_code error;
                // The error_code overload answers false when the check itself fails, where the
                // plain one would throw into the view's painting.
                if (std::filesystem::exists(cell.iconFile.toStdString(), error))
                    row->image = ov::Workspace::shared().iconForFile(cell.iconFile);
            }
        }
        return row->image->isNull() ? QVariant() : QVariant(*row->image);
    case Qt::SizeHintRole:
        return QSize(0, rowHeight(row->item));
    case CellIdentifierRole:
        return cell.identifier;
    case TemplateImageRole:
        return cell.templateImage;
    case TintRole:
        return cell.tinted;
    case DropTargetRole:
        return index.row() == m_dropTargetRow;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    OV_ASSERT_MAIN_THREAD();
    const ListItem* row = item(index.row());
    if (!row || !isSelectable(*row))
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return std::holds_alternative<File>(*row) ? flags | Qt::ItemIsDragEnabled : flags;
}

QStringList SidebarModel::mimeTypes() const {
    OV_ASSERT_MAIN_THREAD();
    return {QStringLiteral("text/uri-list"), componentFileMimeType()};
}

QMimeData* SidebarModel::mimeData(const QModelIndexList& indexes) const {
    OV_ASSERT_MAIN_THREAD();
    if (!pasteboardWriter)
        return nullptr;
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        rows.push_back(index.row());
    // A view may pass the indexes in any order and one row more than once: rows 9, 8, 9 reach the
    // writer as 8, 9.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return pasteboardWriter(rows);
}

Qt::DropActions SidebarModel::supportedDragActions() const {
    OV_ASSERT_MAIN_THREAD();
    return Qt::CopyAction;
}

Qt::DropActions SidebarModel::supportedDropActions() const {
    OV_ASSERT_MAIN_THREAD();
    return Qt::CopyAction;
}

void SidebarModel::setDropTargetRow(int row) {
    OV_ASSERT_MAIN_THREAD();
    if (row == m_dropTargetRow)
        return;
    // The new value is stored before either signal goes out, because a view answering dataChanged
    // reads DropTargetRole, which compares with m_dropTargetRow. Moving from 4 to 6 reports just
    // those two rows; -1 has no item and is skipped.
    const int previous = std::exchange(m_dropTargetRow, row);
    for (const int changed : {previous, row}) {
        if (item(changed))
            emit dataChanged(index(changed), index(changed), {DropTargetRole});
    }
}

} // namespace cw
