#include "app/shell/sidebar_model.h"

#include "app/document/named_image.h"
#include "app/model/pkg_installer.h"
#include "app/shell/drag_pasteboard.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QMimeData>
#include <QSize>
#include <algorithm>
#include <utility>

namespace cw {

namespace {

using namespace sidebar;

SidebarModel::Cell groupCell(const QString& text) {
    return {QStringLiteral("group"), text, {}, false, false, {}};
}

SidebarModel::Cell generalCell(const QString& text, const QString& image, bool tinted = false) {
    return {QStringLiteral("generalItem"), text, namedImage(image), true, tinted, {}};
}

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
            namedImage(QStringLiteral("PkgIcon")),
            false,
            false,
            {}};
}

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

} // namespace

SidebarModel::SidebarModel(QObject* parent) : QAbstractListModel(parent) {}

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
    beginResetModel();
    m_listItems = std::move(items);
    m_dropTargetRow = -1;
    m_cells.clear();
    m_cells.reserve(m_listItems.items.size());
    for (const ListItem& item : m_listItems.items)
        m_cells.push_back(makeCell(item, installer));
    endResetModel();
}

const ListItem* SidebarModel::item(int row) const {
    OV_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= static_cast<int>(m_listItems.items.size()))
        return nullptr;
    return &m_listItems.items[static_cast<std::size_t>(row)];
}

void SidebarModel::updateInstallerRow(const PkgInstaller& installer) {
    OV_ASSERT_MAIN_THREAD();
    for (std::size_t row = 0; row < m_listItems.items.size(); ++row) {
        if (std::holds_alternative<Installer>(m_listItems.items[row])) {
            m_cells[row] = installerCell(installer);
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed);
            return;
        }
    }
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_listItems.items.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    OV_ASSERT_MAIN_THREAD();
    const ListItem* row = item(index.row());
    if (!row)
        return {};
    Cell& cell = m_cells[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::DecorationRole:
        if (!cell.iconFile.isEmpty()) {
            // Only files that exist show their icon.
            const QString file = std::exchange(cell.iconFile, QString());
            std::error_code error;
            if (std::filesystem::exists(file.toStdString(), error))
                cell.image = ov::Workspace::shared().iconForFile(file);
        }
        return cell.image.isNull() ? QVariant() : QVariant(cell.image);
    case Qt::SizeHintRole:
        return QSize(0, rowHeight(*row));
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
    const int previous = std::exchange(m_dropTargetRow, row);
    for (const int changed : {previous, row}) {
        if (item(changed))
            emit dataChanged(index(changed), index(changed), {DropTargetRole});
    }
}

} // namespace cw
