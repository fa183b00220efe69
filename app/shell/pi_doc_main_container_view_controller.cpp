#include "app/shell/pi_doc_main_container_view_controller.h"

#include "app/document/pi_doc_view_controller.h"
#include "foundation/main_queue.h"

namespace cw {

PIDocMainContainerViewController::PIDocMainContainerViewController(QWidget* parent)
    : QStackedWidget(parent) {
    OV_ASSERT_MAIN_THREAD();
    setFrameShape(QFrame::NoFrame);
}

PIDocViewController* PIDocMainContainerViewController::pane(Slot slot) const {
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
        addWidget(pane);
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
