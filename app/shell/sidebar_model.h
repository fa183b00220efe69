// The sidebar's rows as a Qt list model: the row values (sidebar::ListItem) and, for each row,
// the cell it shows (text, image, tint), worked out from the installer when the rows are set.
// New rows change only what differs (KeyedListModel, rows keyed by kind and uids): rows that
// came or went are inserted or removed, rows whose cell changed report dataChanged, and equal
// rows report nothing. The installer row also follows the installer's name at once.
//
// Headings and spacers carry no item flags, so they can be neither selected nor made current.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing fails: a
// row whose component or file is gone shows an empty cell.
#pragma once

#include "app/shell/sidebar_list_item.h"
#include "appkit/keyed_list_model.h"

#include <QIcon>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cw {

class PkgInstaller;

struct SidebarRow;

class SidebarModel : public ov::KeyedListModel<SidebarRow> {
    Q_OBJECT

public:
    enum Role {
        // The kind of cell: "group", "installer", "buildLog", "generalItem", "file",
        // "noPackageFiles", or empty for a spacer.
        CellIdentifierRole = Qt::UserRole + 1,
        // Whether the image is a shape drawn in the text colour (true), or a picture.
        TemplateImageRole,
        // Whether the image is drawn in the accent colour: the row's content is set.
        TintRole,
        // Whether a drag in progress would land on this row.
        DropTargetRole,
    };

    explicit SidebarModel(QObject* parent = nullptr);

    // Shows `items`, their cells made from `installer` now, reporting only the rows that differ.
    void setListItems(sidebar::ListItems items, const PkgInstaller& installer);
    // Shows the rows of the component `componentUID` made anew from `installer` in place of the
    // rows it has, reporting only those that differ: the work is that of the component's rows.
    // The rows of its files not among `changedFileUIDs` (those an edit added, removed or changed)
    // are kept as they are. False, changing nothing, when the model shows no such component or
    // the installer holds none.
    bool setComponentItems(const std::string& componentUID, const PkgInstaller& installer,
                           const std::vector<std::string>& changedFileUIDs);
    [[nodiscard]] const sidebar::ListItems& listItems() const { return m_listItems; }
    [[nodiscard]] const sidebar::ListItem* item(int row) const;

    // Refills the first installer row with the installer's name.
    void updateInstallerRow(const PkgInstaller& installer);

    // Marks the row a drag would land on (-1: none).
    void setDropTargetRow(int row);
    // What a drag of the given rows carries; none refuses the drag. File rows alone can be
    // dragged, and only as copies.
    std::function<QMimeData*(const std::vector<int>& rows)> pasteboardWriter;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;
    [[nodiscard]] Qt::DropActions supportedDragActions() const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override;

    struct Cell {
        QString identifier;
        QString text;
        // The named image of the row; none for a payload item or a row without an image.
        QString imageName;
        bool templateImage = false;
        bool tinted = false;
        // A payload item's file, whose icon is looked up (with the file system) only when the
        // row is first shown.
        QString iconFile;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    // The cell of `item` for `installer`.
    [[nodiscard]] static Cell makeCell(const sidebar::ListItem& item,
                                       const PkgInstaller& installer);

private:
    sidebar::ListItems m_listItems;
    int m_dropTargetRow = -1;
};

// One row of the model: its value, its key among the rows, its cell, and its image, looked up on
// first use.
struct SidebarRow {
    sidebar::ListItem item;
    std::string key;
    SidebarModel::Cell cell;
    mutable std::optional<QIcon> image;
    friend bool operator==(const SidebarRow& a, const SidebarRow& b) {
        return a.item == b.item && a.cell == b.cell;
    }
};

} // namespace cw
