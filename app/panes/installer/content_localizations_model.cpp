/*
 * Turns the localization rows held by the base list model into what a two-column table shows and
 * lets the user tick. Reads look the row up by number and answer by column and role, with the
 * placeholder row handled apart. A click on a box is only passed on to checkHandler, so the box
 * keeps its old state until the owner supplies new rows.
 */
#include "app/panes/installer/content_localizations_model.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace cw {

namespace {

// The mark of a localization in use whose file is not set or missing: a red warning triangle.
QIcon missingFileIcon() {
    // The coordinates below assume this 32 by 32 canvas: the triangle spans 2 to 30 across and 3
    // to 28 down, and the white stroke and dot make the exclamation mark.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(16, 3);
    triangle.lineTo(30, 28);
    triangle.lineTo(2, 28);
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(0xE5, 0x3E, 0x30));
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 11), QPointF(16, 19));
    painter.drawPoint(QPointF(16, 24));
    return QIcon(pixmap);
}

QString missingFileText() {
    return QCoreApplication::translate("cw::PIDocContentFileViewController", "Missing file");
}

} // namespace

// The placeholder has no code and gets the empty string as its key, which no row with a real code
// shares. The icon is drawn once here instead of at every data call.
ContentLocalizationsModel::ContentLocalizationsModel(QObject* parent)
    : KeyedListModel(
          [](const ContentLocalizationRow& row) { return row.item.code.value_or(std::string()); },
          parent, 2),
      m_missingFileIcon(missingFileIcon()) {}

QVariant ContentLocalizationsModel::data(const QModelIndex& index, int role) const {
    const ContentLocalizationRow* row = rowValue(index.row());
    if (!row)
        return {};
    // This must come before the column code, which dereferences the row's code; the placeholder
    // has none.
    if (row->item.isPlaceholder()) {
        if (index.column() != 0)
            return {};
        if (role == Qt::DisplayRole)
            return QCoreApplication::translate("cw::PIDocContentFileViewController", "None");
        if (role == Qt::ForegroundRole)
            return m_placeholderColor;
        return {};
    }
    if (index.column() == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return row->name;
        case Qt::CheckStateRole:
            // Returning a value for this role is what makes the view draw a box, so the
            // placeholder and column 1 answer it with nothing.
            return row->ticked ? Qt::Checked : Qt::Unchecked;
        case Qt::UserRole:
            return QString::fromStdString(*row->item.code);
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return row->kind.isEmpty() ? QVariant() : QVariant(row->kind);
    case Qt::ForegroundRole:
        // The colour applies to the kind's text alone; a row with a missing file shows its warning
        // through the icon instead.
        return row->kind.isEmpty()
                   ? QVariant()
                   : QVariant(row->mixedTypes ? QColor(Qt::red) : m_placeholderColor);
    case Qt::DecorationRole:
        return row->missingFile ? QVariant(m_missingFileIcon) : QVariant();
    case Qt::ToolTipRole:
    // The icon says nothing to a screen reader, so the tooltip's words also serve as its
    // accessible text.
    case Qt::AccessibleTextRole:
        return row->missingFile ? QVariant(missingFileText()) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ContentLocalizationsModel::flags(const QModelIndex& index) const {
    const ContentLocalizationRow* row = rowValue(index.row());
    if (!row)
        return Qt::NoItemFlags;
    if (row->item.isPlaceholder())
        return Qt::ItemIsEnabled;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == 0 ? flags | Qt::ItemIsUserCheckable : flags;
}

bool ContentLocalizationsModel::setData(const QModelIndex& index, const QVariant&, int role) {
    const ContentLocalizationRow* row = rowValue(index.row());
    if (!row || row->item.isPlaceholder() || index.column() != 0 || role != Qt::CheckStateRole ||
        !checkHandler)
        return false;
    // True means that the request was handed over, not that the row changed; no dataChanged is
    // sent from here.
    checkHandler(index.row());
    return true;
}

} // namespace cw
