// The sidebar's rows as a Qt list model: the row values (sidebar::ListItem) and, for each row,
// the cell it shows (text, image, tint), worked out from the installer when the rows are set.
// Cells are not recomputed while the rows stay (editing a content file shows in its row at the
// next rebuild), except the installer row, which follows the installer's name at once.
//
// Headings and spacers carry no item flags, so they can be neither selected nor made current.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing fails: a
// row whose component or file is gone shows an empty cell.
#pragma once

#include "app/shell/sidebar_list_item.h"

#include <QAbstractListModel>
#include <QIcon>
#include <functional>
#include <vector>

namespace cw {

class PkgInstaller;

class SidebarModel : public QAbstractListModel {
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

    // Replaces every row; cells are made from `installer` now.
    void setListItems(sidebar::ListItems items, const PkgInstaller& installer);
    [[nodiscard]] const sidebar::ListItems& listItems() const { return m_listItems; }
    [[nodiscard]] const sidebar::ListItem* item(int row) const;

    // Refills the first installer row with the installer's name.
    void updateInstallerRow(const PkgInstaller& installer);

    // Marks the row a drag would land on (-1: none).
    void setDropTargetRow(int row);
    // What a drag of the given rows carries; none refuses the drag. File rows alone can be
    // dragged, and only as copies.
    std::function<QMimeData*(const std::vector<int>& rows)> pasteboardWriter;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;
    [[nodiscard]] Qt::DropActions supportedDragActions() const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override;

    struct Cell {
        QString identifier;
        QString text;
        QIcon image;
        bool templateImage = false;
        bool tinted = false;
        // A payload item's file, whose icon is looked up (with the file system) only when the
        // row is first shown.
        QString iconFile;
    };
    // The cell of `item` for `installer`.
    [[nodiscard]] static Cell makeCell(const sidebar::ListItem& item,
                                       const PkgInstaller& installer);

private:
    sidebar::ListItems m_listItems;
    // Icons of payload items are filled in by data() on first use.
    mutable std::vector<Cell> m_cells;
    int m_dropTargetRow = -1;
};

} // namespace cw
