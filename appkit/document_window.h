// The base of a document's main window: closing it asks the document controller to close the
// document (Save / Don't Save / Cancel when edited) instead of just hiding the window.
//
// Thread rules: GUI thread only (the public members assert it in debug builds).
#pragma once

#include <QMainWindow>
#include <QPointer>

namespace ov {

class Document;

class DocumentWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit DocumentWindow(Document* document, QWidget* parent = nullptr);

    [[nodiscard]] Document* document() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<Document> m_document;
};

} // namespace ov
