// Paints rows of an item view with a widget: one hidden widget, filled with a row's value by the
// caller, is laid out at the row's size and rendered into the row, so that a drawn row looks like
// the editor it turns into, without a widget per row.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include <QImage>

class QPainter;
class QRect;
class QWidget;

namespace ov {

class WidgetStamp {
public:
    // Lays `widget` (hidden) out at the size of `rect` and paints it there; the image is kept
    // for the next row.
    void paint(QPainter& painter, const QRect& rect, QWidget& widget);

private:
    QImage m_image;
};

} // namespace ov
