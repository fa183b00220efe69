/*
 * Runs the template sheet and reports its outcome through a completion. run() stores the
 * completion, opens the sheet and returns at once; the controller's signals later lead to done()
 * or cancel(). Both end the sheet first and take the completion out of its member before calling
 * it. The document, window and sheet are QPointers, since each can be deleted elsewhere in the
 * meantime.
 */
#include "app/document/pi_doc_template_chooser.h"

#include "app/document/pi_doc_template_chooser_view_controller.h"
#include "appkit/document.h"
#include "foundation/main_queue.h"

#include <QVBoxLayout>

namespace cw {

PIDocTemplateChooser::PIDocTemplateChooser(ov::Document* document, QWidget* parentWindow)
    : m_document(document), m_parentWindow(parentWindow) {}

PIDocTemplateChooser::~PIDocTemplateChooser() {
    OV_ASSERT_MAIN_THREAD();
    if (m_sheet) {
        // Deferred deletion, because the chooser may be destroyed from inside a signal of the
        // sheet.
        m_sheet->deleteLater();
    }
}

// Null once endSheet() has cleared m_sheet, which makes a second done() return early.
PIDocTemplateChooserViewController* PIDocTemplateChooser::sheetController() const {
    OV_ASSERT_MAIN_THREAD();
    return m_sheet ? m_sheet->findChild<PIDocTemplateChooserViewController*>() : nullptr;
}

void PIDocTemplateChooser::run(std::function<void(const Result&)> completion) {
    OV_ASSERT_MAIN_THREAD();
    m_completion = std::move(completion);
    if (m_sheet) {
        m_sheet->deleteLater();
    }
    if (!m_parentWindow) {
        return;
    }
    auto* sheet = new QDialog(m_parentWindow, Qt::Sheet | Qt::Dialog | Qt::WindowTitleHint |
                                                  Qt::CustomizeWindowHint);
    sheet->setWindowTitle(QStringLiteral("Choose a Template"));
    sheet->setWindowModality(Qt::WindowModal);
    auto* controller = new PIDocTemplateChooserViewController(sheet);
    controller->setSelectedTemplate(projectTemplate);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller);
    sheet->resize(760, 520);
    connect(controller, &PIDocTemplateChooserViewController::done, this,
            &PIDocTemplateChooser::done);
    connect(controller, &PIDocTemplateChooserViewController::cancelled, this,
            &PIDocTemplateChooser::cancel);
    // Escape or the window's close button count as Cancel.
    connect(sheet, &QDialog::rejected, this, [this] {
        // endSheet() clears m_sheet before it hides the dialog, so a rejection after that does not
        // cancel a second time.
        if (m_sheet) {
            cancel();
        }
    });
    m_sheet = sheet;
    sheet->open();
}

void PIDocTemplateChooser::endSheet() {
    if (!m_parentWindow || !m_sheet) {
        return;
    }
    QDialog* sheet = m_sheet;
    m_sheet = nullptr;
    sheet->hide();
    sheet->deleteLater();
}

void PIDocTemplateChooser::done() {
    OV_ASSERT_MAIN_THREAD();
    PIDocTemplateChooserViewController* controller = sheetController();
    if (!controller) {
        return;
    }
    // Copied first: the controller is found through m_sheet and is deleted with the sheet.
    const PIDocTemplate chosen = controller->selectedTemplate();
    endSheet();
    projectTemplate = chosen;
    // Moved out before the call, so a completion that starts run() again does not have its new
    // completion wiped.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    // Forgotten after a choice, so a later cancel() cannot close the document.
    m_document = nullptr;
    if (completion) {
        completion(Result(projectTemplate));
    }
}

void PIDocTemplateChooser::cancel() {
    OV_ASSERT_MAIN_THREAD();
    endSheet();
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    // The completion may delete the document; this pointer then turns null and the close is
    // skipped.
    QPointer<ov::Document> document = m_document;
    m_document = nullptr;
    if (completion) {
        completion(Result(Cancelled{}));
    }
    if (document) {
        document->close();
    }
}

} // namespace cw
