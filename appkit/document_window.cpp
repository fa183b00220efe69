#include "appkit/document_window.h"

#include "appkit/document.h"
#include "appkit/document_controller.h"
#include "foundation/main_queue.h"

#include <QCloseEvent>

namespace ov {

DocumentWindow::DocumentWindow(Document* document, QWidget* parent)
    : QMainWindow(parent), m_document(document) {}

Document* DocumentWindow::document() const {
    OV_ASSERT_MAIN_THREAD();
    return m_document;
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!m_document) {
        event->accept();
        return;
    }
    // The document closes the window itself once the user has agreed.
    event->ignore();
    DocumentController::shared().closeDocument(m_document);
}

} // namespace ov
