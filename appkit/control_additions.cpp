#include "appkit/control_additions.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QModelIndex>
#include <QWidget>

namespace ov {

void selectItemWithRepresentedObject(QComboBox& popUp, const QVariant& value) {
    for (int i = 0; i < popUp.count(); ++i) {
        const QVariant object = popUp.itemData(i, Qt::UserRole);
        if (object.isValid() && object == value) {
            popUp.setCurrentIndex(i);
            return;
        }
    }
    popUp.setCurrentIndex(-1);
}

std::optional<int> itemWithTag(const QComboBox& popUp, qint64 tag) {
    const int index = popUp.findData(tag, kItemTagRole);
    return index < 0 ? std::nullopt : std::optional(index);
}

bool isSendingContinuousAction(const QAbstractSlider& slider) {
    return slider.hasTracking() && slider.isSliderDown();
}

void removeAllSubviews(QWidget& view) {
    const QList<QWidget*> children = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
}

bool itemDescendsFrom(const QModelIndex& item, const QModelIndex& ancestor) {
    for (QModelIndex parent = item.parent(); parent.isValid(); parent = parent.parent()) {
        if (parent == ancestor)
            return true;
    }
    return false;
}

QCursor glintcastResizeHorizontal() {
    return QCursor(Qt::SizeHorCursor);
}
QCursor glintcastResizeForwardDiagonal() {
    return QCursor(Qt::SizeBDiagCursor);
}
QCursor glintcastResizeVertical() {
    return QCursor(Qt::SizeVerCursor);
}
QCursor glintcastResizeBackwardDiagonal() {
    return QCursor(Qt::SizeFDiagCursor);
}

} // namespace ov
