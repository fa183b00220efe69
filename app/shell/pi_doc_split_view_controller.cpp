/*
 * A splitter whose handles decide for themselves whether they react to the mouse. QSplitter calls
 * createHandle for the items added to it, and a handle looks up its own position when an event
 * comes, so a divider's behaviour follows the items as they are inserted or removed. The public
 * isDividerDraggable asks that same handle, so its answer agrees with what the mouse can do.
 */
#include "app/shell/pi_doc_split_view_controller.h"

#include "foundation/main_queue.h"

#include <QMouseEvent>
#include <QPainter>

namespace cw {

namespace {

// A divider that a press reaches only when it is the first one; later dividers ignore the
// mouse and show no resize cursor.
class DocSplitHandle : public QSplitterHandle {
public:
    DocSplitHandle(Qt::Orientation orientation, PIDocSplitViewController* parent)
        : QSplitterHandle(orientation, parent), m_splitter(parent) {}

    [[nodiscard]] bool isDraggable() const {
        // Handle i sits before item i; divider 0 is handle 1.
        return m_splitter->indexOf(const_cast<DocSplitHandle*>(this)) <= 1;
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonDblClick:
            if (!isDraggable()) {
                // Accepted and reported as handled, so the press neither starts QSplitter's drag
                // nor goes on to the parent widget.
                event->accept();
                return true;
            }
            break;
        case QEvent::Enter:
        case QEvent::HoverEnter:
            // Set again on each entry, because the handle's position may have changed since the
            // last one.
            setCursor(isDraggable()
                          ? (orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor)
                          : Qt::ArrowCursor);
            break;
        default:
            break;
        }
        return QSplitterHandle::event(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.12);
        painter.fillRect(rect(), line);
    }

private:
    PIDocSplitViewController* m_splitter;
};

} // namespace

PIDocSplitViewController::PIDocSplitViewController(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent) {
    OV_ASSERT_MAIN_THREAD();
    setHandleWidth(1);
    setChildrenCollapsible(false);
}

bool PIDocSplitViewController::isDividerDraggable(int index) const {
    OV_ASSERT_MAIN_THREAD();
    // Index 0 reads handle 1, which can be dragged; index 1 reads handle 2, which cannot. Past the
    // last divider handle() returns null and the answer is false.
    const auto* handle = dynamic_cast<const DocSplitHandle*>(this->handle(index + 1));
    return handle && handle->isDraggable();
}

QSplitterHandle* PIDocSplitViewController::createHandle() {
    return new DocSplitHandle(orientation(), this);
}

} // namespace cw
