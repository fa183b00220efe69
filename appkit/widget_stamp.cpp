#include "appkit/widget_stamp.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

namespace ov {

void WidgetStamp::paint(QPainter& painter, const QRect& rect, QWidget& widget) {
    if (widget.size() != rect.size()) {
        // A hidden widget gets no resize event: its layout is placed by hand, and a widget that
        // places its children itself is told.
        const QSize old = widget.size();
        widget.resize(rect.size());
        if (QLayout* layout = widget.layout())
            layout->setGeometry(QRect(QPoint(0, 0), rect.size()));
        QResizeEvent resized(rect.size(), old);
        QApplication::sendEvent(&widget, &resized);
    }
    // Rendered through an image: rendering straight into the view's painter places the row by
    // the window's origin instead of the viewport's.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = rect.size() * ratio;
    if (m_image.size() != pixels) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
    }
    m_image.fill(Qt::transparent);
    widget.render(&m_image, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.drawImage(rect.topLeft(), m_image);
}

} // namespace ov
