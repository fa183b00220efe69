/*
 * Draws a splitter's dividers and steers the drags and double clicks on them. QSplitter gets its
 * handles from createHandle(), so they are SplitHandle objects; their paint event passes the
 * painter to drawDivider(), where the view's properties decide what appears. Left drags and double
 * clicks consult the view's delegate; without one, dragging is plain QSplitter behaviour. Setters
 * that affect only the look store their value and go through setDrawsDivider(), which repaints the
 * handles.
 */
#include "appkit/ovc_ns_split_view.h"

#include "appkit/ovc_ns_split_view_delegate.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace ov {
namespace {

// A divider that paints through its splitter and asks the delegate about drags and double
// clicks.
class SplitHandle : public QSplitterHandle {
public:
    SplitHandle(Qt::Orientation orientation, OVCNSSplitView* parent)
        : QSplitterHandle(orientation, parent), m_view(parent) {}

    void paintDefault(QPaintEvent* event) { QSplitterHandle::paintEvent(event); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        m_view->drawDivider(painter, rect(), this);
        (void)event;
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Remembers where inside the divider the drag began, so that mouseMoveEvent can keep that
        // point under the cursor.
        if (event->button() == Qt::LeftButton)
            m_offset = along(event->position().toPoint());
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        OVCNSSplitViewDelegate* delegate = m_view->splitDelegate();
        if (!delegate || !(event->buttons() & Qt::LeftButton) || divider() < 0) {
            QSplitterHandle::mouseMoveEvent(event);
            return;
        }
        // The handle itself moves during the drag, so the cursor is measured in the view's
        // coordinates.
        const QPoint inView = m_view->mapFromGlobal(event->globalPosition().toPoint());
        // Pressed 2 pixels into the divider and with the cursor now at 152, the proposed position
        // is 150.
        double position = along(inView) - m_offset;
        const auto index = static_cast<std::size_t>(divider());
        // The minimum is applied first, so the maximum wins where the two conflict.
        position = std::max(position, delegate->constrainMinCoordinate(position, index));
        position = std::min(position, delegate->constrainMaxCoordinate(position, index));
        moveSplitter(static_cast<int>(position));
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        OVCNSSplitViewDelegate* delegate = m_view->splitDelegate();
        if (delegate && divider() >= 0)
            delegate->collapseForDoubleClick(static_cast<std::size_t>(divider()));
        // The base class is left out because its default treats a double click as another press.
        event->accept();
    }

private:
    [[nodiscard]] int along(QPoint p) const {
        return orientation() == Qt::Horizontal ? p.x() : p.y();
    }
    // Divider i lies between pane i and pane i + 1; the splitter counts handles by the pane
    // that follows them.
    [[nodiscard]] int divider() const {
        // Handle 0 stands before the first pane and gives -1, which the callers check for.
        return m_view->indexOf(const_cast<SplitHandle*>(this)) - 1;
    }

    OVCNSSplitView* m_view;
    int m_offset = 0;
};

} // namespace

OVCNSSplitView::OVCNSSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {}

void OVCNSSplitView::setDrawsDivider(bool draws) {
    m_drawsDivider = draws;
    update();
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

QColor OVCNSSplitView::dividerColor() const {
    if (m_dividerColor.isValid())
        return m_dividerColor;
    return palette().color(QPalette::Mid);
}

void OVCNSSplitView::setDividerColor(const QColor& color) {
    m_dividerColor = color;
    setDrawsDivider(m_drawsDivider);
}

void OVCNSSplitView::setLineEdge(int edge) {
    m_lineEdge = edge;
    setDrawsDivider(m_drawsDivider);
}

void OVCNSSplitView::setDrawsDividerHandle(bool draws) {
    m_drawsDividerHandle = draws;
    setDrawsDivider(m_drawsDivider);
}

void OVCNSSplitView::setDividerStyle(DividerStyle style) {
    m_dividerStyle = style;
    setDrawsDivider(m_drawsDivider);
}

void OVCNSSplitView::setDividerThickness(int thickness) {
    setHandleWidth(thickness);
    refresh();
}

void OVCNSSplitView::setDividerDrawingHandler(DrawingHandler handler) {
    m_drawingHandler = std::move(handler);
    setDrawsDivider(m_drawsDivider);
}

void OVCNSSplitView::drawDivider(QPainter& painter, const QRect& rect, QSplitterHandle* handle) {
    if (!m_drawsDivider)
        return;
    if (m_drawingHandler) {
        m_drawingHandler(this, painter, rect);
        return;
    }
    if (m_dividerStyle == DividerStyle::thin) {
        painter.fillRect(rect, dividerColor());
        return;
    }
    if (m_drawsDividerHandle && handle) {
        // Only one painter may be active on a widget, and the default handle painting opens its
        // own, so this one is ended and begun again around it.
        painter.end();
        QPaintEvent event(rect);
        // The cast relies on createHandle() having made the handle; one of another class must not
        // be passed in.
        static_cast<SplitHandle*>(handle)->paintDefault(&event);
        painter.begin(handle);
    }
    QRect line = rect;
    switch (m_lineEdge) {
    case static_cast<int>(LineEdge::minX):
        line.setWidth(1);
        break;
    case static_cast<int>(LineEdge::minY):
        line.setHeight(1);
        break;
    case static_cast<int>(LineEdge::maxX):
        // QRect::right() is left + width - 1, so for x 0 and width 5 the left edge becomes 4 and
        // one column remains.
        line.setLeft(rect.right());
        break;
    case static_cast<int>(LineEdge::maxY):
        line.setTop(rect.bottom());
        break;
    default:
        break;
    }
    painter.fillRect(line, dividerColor());
}

QSplitterHandle* OVCNSSplitView::createHandle() {
    return new SplitHandle(orientation(), this);
}

} // namespace ov
