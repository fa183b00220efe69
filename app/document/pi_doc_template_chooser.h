// Asks which template a new project starts from: puts the template sheet on the document's
// window, waits for Next or Cancel, ends the sheet and hands the result to a completion. On Cancel
// it also closes the new, untitled document.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). The completion runs
// at most once per run, always after the sheet has ended and, on Cancel, before the document
// closes. With the parent window gone, run() shows nothing and the completion never runs.
#pragma once

#include "app/document/pi_doc_template.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <variant>

namespace ov {
class Document;
}

namespace cw {

class PIDocTemplateChooserViewController;

class PIDocTemplateChooser : public QObject {
    Q_OBJECT

public:
    struct Cancelled {};
    // A chosen template, or the user cancelled.
    using Result = std::variant<PIDocTemplate, Cancelled>;

    PIDocTemplateChooser(ov::Document* document, QWidget* parentWindow);
    ~PIDocTemplateChooser() override;

    // The template the sheet starts with; after Next, the template chosen.
    PIDocTemplate projectTemplate;

    void run(std::function<void(const Result&)> completion);

    // The sheet while it is up; none otherwise.
    [[nodiscard]] QDialog* sheetWindow() const { return m_sheet; }
    [[nodiscard]] PIDocTemplateChooserViewController* sheetController() const;

    void done();
    void cancel();

private:
    void endSheet();

    QPointer<ov::Document> m_document;
    QPointer<QWidget> m_parentWindow;
    QPointer<QDialog> m_sheet;
    std::function<void(const Result&)> m_completion;
};

} // namespace cw
