/*
 * Converts points, sizes and rectangles between y-up and y-down spaces; both directions subtract
 * from flipHeight, and sizes pass unchanged.
 */
#include "appkit/geometry_qt.h"

namespace ov {

QRectF toQRectF(const Rect& rect, double flipHeight) {
    // The upper edge becomes Qt's y: at flipHeight 100, minY 10 and height 20 give 100 − 30 = 70.
    return {rect.minX(), flipHeight - rect.maxY(), rect.width(), rect.height()};
}

Rect rectFromQRectF(const QRectF& rect, double flipHeight) {
    const QRectF normal = rect.normalized();
    return {normal.x(), flipHeight - (normal.y() + normal.height()), normal.width(),
            normal.height()};
}

QPointF toQPointF(Point point, double flipHeight) {
    return {point.x, flipHeight - point.y};
}

Point pointFromQPointF(const QPointF& point, double flipHeight) {
    return {point.x(), flipHeight - point.y()};
}

QSizeF toQSizeF(Size size) {
    return {size.width, size.height};
}

Size sizeFromQSizeF(const QSizeF& size) {
    return {size.width(), size.height()};
}

} // namespace ov
