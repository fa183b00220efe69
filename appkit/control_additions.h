// Small additions to Qt's controls and views: selecting pop-up (combo box) items by their
// represented object or tag, telling a still-changing slider value from the final one, the empty
// drag operation, removing all child widgets, asking whether a model item lies below another, and
// the resize cursors. (Qt's layouts have no constraints, so there is nothing to give a priority.)
//
// Main thread only. Absence is answered with std::nullopt; nothing throws.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <Qt>
#include <optional>

class QAbstractSlider;
class QComboBox;
class QModelIndex;
class QWidget;

namespace ov {

// The item data role that holds a pop-up item's tag; its represented object is Qt::UserRole
// (what QComboBox::addItem(text, data) stores).
inline constexpr int kItemTagRole = Qt::UserRole + 1;

// Selects the first item whose represented object equals `value`, skipping items without one;
// clears the selection when none does.
void selectItemWithRepresentedObject(QComboBox& popUp, const QVariant& value);
// The index of the first item with this tag.
[[nodiscard]] std::optional<int> itemWithTag(const QComboBox& popUp, qint64 tag);

// Whether the slider sends a value that is still changing: it tracks (sends while it moves), it
// has been shown in a window, and the input event being handled, or the last one handled, is a
// left mouse press, a move with the left button held, a key press or a tablet press or move.
// False after the button or key is let go and for wheel turns and plain mouse moves.
[[nodiscard]] bool isSendingContinuousAction(const QAbstractSlider& slider);

// The empty drag operation (no action): what a drop target answers for a drag it refuses.
struct DragOperation {
    static inline Qt::DropAction none = Qt::IgnoreAction;
};

// Removes and deletes every direct child widget, in order.
void removeAllSubviews(QWidget& view);

// Whether one of the item's parents, grandparents and so on is `ancestor`; an item does not
// descend from itself.
[[nodiscard]] bool itemDescendsFrom(const QModelIndex& item, const QModelIndex& ancestor);

// Cursors for resizing along the four directions, made from the images "CursorResize0" to
// "CursorResize3" (double-headed arrows: horizontal, rising diagonal, vertical, falling
// diagonal) with the hot spot at the image's centre. Each call makes a new cursor.
[[nodiscard]] QCursor glintcastResizeHorizontal();
[[nodiscard]] QCursor glintcastResizeForwardDiagonal();
[[nodiscard]] QCursor glintcastResizeVertical();
[[nodiscard]] QCursor glintcastResizeBackwardDiagonal();
// The image of that name; a null pixmap for any other name.
[[nodiscard]] QPixmap resizeCursorImage(const QString& name);

} // namespace ov
