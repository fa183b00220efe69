#include "app/shell/pi_doc_main_container_view_controller.h"

#include "app/document/pi_doc_view_controller.h"

namespace cw {

PIDocMainContainerViewController::PIDocMainContainerViewController(QWidget* parent)
    : QStackedWidget(parent) {
    setFrameShape(QFrame::NoFrame);
}

PIDocViewController* PIDocMainContainerViewController::pane(Slot slot) const {
    return m_panes[static_cast<std::size_t>(slot)];
}

void PIDocMainContainerViewController::setPane(Slot slot, PIDocViewController* pane) {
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
    if (pane && indexOf(pane) >= 0)
        setCurrentWidget(pane);
}

PIDocViewController* PIDocMainContainerViewController::selectedPane() const {
    return qobject_cast<PIDocViewController*>(currentWidget());
}

} // namespace cw
