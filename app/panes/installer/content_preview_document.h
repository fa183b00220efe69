// What the content preview shows for a file: its kind by content type (only plain text, text, RTF,
// RTFD and HTML are shown, compared exactly; a type that merely conforms to text, such as
// Markdown, is not) and, for the text view, the document as HTML.
//
// Any thread; reads the file. Nothing throws: an unreadable file gives kind none.
#pragma once

#include <QString>
#include <QUrl>

namespace cw {

struct ContentPreviewDocument {
    enum class Kind { none, text, html };
    Kind kind = Kind::none;
    QString html; // for text: the document as HTML
    QUrl baseUrl; // for text: where its pictures are (an RTFD's folder)
};

[[nodiscard]] ContentPreviewDocument contentPreviewDocument(const QString& path);

} // namespace cw
