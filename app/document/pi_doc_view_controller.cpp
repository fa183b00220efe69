#include "app/document/pi_doc_view_controller.h"

#include "app/document/pi_doc_window_commands.h"
#include "app/document/pi_document.h"
#include "foundation/main_queue.h"

#include <QHideEvent>
#include <QShowEvent>

namespace cw {

PIDocViewController::PIDocViewController(QWidget* parent) : QWidget(parent) {}

PIDocViewController::~PIDocViewController() = default;

PIDocument& PIDocViewController::document() const {
    OV_ASSERT_MAIN_THREAD();
    return m_docWindowController->document();
}

PkgInstaller& PIDocViewController::installer() const {
    OV_ASSERT_MAIN_THREAD();
    return document().installer();
}

ov::UndoManager& PIDocViewController::undoManager() const {
    OV_ASSERT_MAIN_THREAD();
    return document().undoManager();
}

void PIDocViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the window coming back from the desktop (restored from minimised);
    // the pane did not leave its window.
    if (!event->spontaneous())
        viewWillAppear();
}

void PIDocViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        viewDidDisappear();
}

} // namespace cw
