#include "app/shell/pi_doc_main_container_view_controller.h"

#include "app/document/pi_doc_view_controller.h"
#include "foundation/main_queue.h"

#include <vector>

namespace cw {

PIDocMainContainerViewController::PIDocMainContainerViewController(QWidget* parent)
    : QStackedWidget(parent) {
    OV_ASSERT_MAIN_THREAD();
    setFrameShape(QFrame::NoFrame);
}

void PIDocMainContainerViewController::setPaneMaker(Slot slot, PaneMaker maker) {
    OV_ASSERT_MAIN_THREAD();
    m_makers[static_cast<std::size_t>(slot)] = std::move(maker);
}

PIDocViewController* PIDocMainContainerViewController::pane(Slot slot) {
    OV_ASSERT_MAIN_THREAD();
    const auto index = static_cast<std::size_t>(slot);
    if (!m_panes[index] && m_makers[index]) {
        if (PIDocViewController* made = m_makers[index]()) {
            m_panes[index] = made;
            addPane(made);
        }
    }
    return m_panes[index];
}

PIDocViewController* PIDocMainContainerViewController::madePane(Slot slot) const {
    OV_ASSERT_MAIN_THREAD();
    return m_panes[static_cast<std::size_t>(slot)];
}

void PIDocMainContainerViewController::setPane(Slot slot, PIDocViewController* pane) {
    OV_ASSERT_MAIN_THREAD();
    PIDocViewController*& field = m_panes[static_cast<std::size_t>(slot)];
    if (field == pane)
        return;
    if (PIDocViewController* old = field) {
        removeWidget(old);
        old->deleteLater();
    }
    field = pane;
    if (pane)
        addPane(pane);
}

void PIDocMainContainerViewController::addPane(PIDocViewController* pane) {
    addWidget(pane);
    // A widget joins its window's focus chain at the end, behind everything made before it (the
    // toolbar's buttons): Tab would skip from the sidebar past the pane. Its controls move, in
    // their own order, behind the last control of the container's run in the chain (the other
    // panes' controls, which follow the container), or behind the last control before the
    // container when it holds none yet.
    QWidget* const top = window();
    QWidget* anchor = nullptr;
    bool containerSeen = top == this;
    bool runEnded = false;
    std::vector<QWidget*> controls;
    for (QWidget* widget = top->nextInFocusChain(); widget != top;
         widget = widget->nextInFocusChain()) {
        if (widget == this)
            containerSeen = true;
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (pane->isAncestorOf(widget))
            controls.push_back(widget);
        else if (!containerSeen)
            anchor = widget;
        else if (!isAncestorOf(widget))
            runEnded = true;
        else if (!runEnded)
            anchor = widget;
    }
    if (!anchor)
        return;
    for (QWidget* control : controls) {
        QWidget::setTabOrder(anchor, control);
        anchor = control;
    }
}

void PIDocMainContainerViewController::selectPane(PIDocViewController* pane) {
    OV_ASSERT_MAIN_THREAD();
    if (pane && indexOf(pane) >= 0)
        setCurrentWidget(pane);
}

PIDocViewController* PIDocMainContainerViewController::selectedPane() const {
    OV_ASSERT_MAIN_THREAD();
    return qobject_cast<PIDocViewController*>(currentWidget());
}

} // namespace cw
