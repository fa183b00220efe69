// Conversions between the library's geometry (y grows upwards, as in geometry.h) and Qt's
// (y grows downwards). A flip needs the height of the space both live in: `flipHeight` is the
// height of the widget or screen whose coordinates are meant, so that y = flipHeight − (y + h).
//
// Rectangles are standardised on the way (Qt has no negative sizes to speak of).
//
// Plain functions on values: any thread. Nothing fails.
#pragma once

#include "appkit/geometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace ov {

[[nodiscard]] QRectF toQRectF(const Rect& rect, double flipHeight);
[[nodiscard]] Rect rectFromQRectF(const QRectF& rect, double flipHeight);
[[nodiscard]] QPointF toQPointF(Point point, double flipHeight);
[[nodiscard]] Point pointFromQPointF(const QPointF& point, double flipHeight);
[[nodiscard]] QSizeF toQSizeF(Size size);
[[nodiscard]] Size sizeFromQSizeF(const QSizeF& size);

} // namespace ov
