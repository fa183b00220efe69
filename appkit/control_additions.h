// Small additions to Qt's controls and views: selecting pop-up (combo box) items by their
// represented object or tag, telling a still-changing slider value from the final one, removing
// all child widgets, asking whether a model item lies below another, and the resize cursors.
//
// Main thread only. Absence is answered with std::nullopt; nothing throws.
#pragma once

#include <QCursor>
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

// Whether the slider sends its value while it is still being dragged (a tracking slider whose
// handle is held down); false once it has been let go.
[[nodiscard]] bool isSendingContinuousAction(const QAbstractSlider& slider);

// Removes and deletes every direct child widget, in order.
void removeAllSubviews(QWidget& view);

// Whether one of the item's parents, grandparents and so on is `ancestor`; an item does not
// descend from itself.
[[nodiscard]] bool itemDescendsFrom(const QModelIndex& item, const QModelIndex& ancestor);

// Cursors for resizing along the four directions.
[[nodiscard]] QCursor glintcastResizeHorizontal();
[[nodiscard]] QCursor glintcastResizeForwardDiagonal();
[[nodiscard]] QCursor glintcastResizeVertical();
[[nodiscard]] QCursor glintcastResizeBackwardDiagonal();

} // namespace ov
