/*
 * Sorts a file by its content type and, for the text kinds, converts it to HTML with a base URL
 * for its pictures. The result starts as kind none, and the kind is set only once the content is
 * at hand, so each early return after a failure reports none.
 */
#include "app/panes/installer/content_preview_document.h"

#include "appkit/rich_text_html.h"
#include "foundation/content_type.h"
#include "foundation/file_contents.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace cw {

namespace {

// Only a regular file of a content file's size: the preview never blocks on a FIFO or reads a
// device.
std::optional<std::string> readFile(const QString& path) {
    try {
        return ov::readFileContents(path.toStdString(), ov::kContentFileSizeLimit);
    } catch (const ov::OVError&) {
        return std::nullopt;
    }
}

} // namespace

ContentPreviewDocument contentPreviewDocument(const QString& path) {
    ContentPreviewDocument document;
    const auto type = ov::contentType(path.toStdString());
    if (!type) {
        return document;
    }
    if (*type == ov::ContentType::html()) {
        // HTML is only classified: the file is not read here, and html and baseUrl stay empty.
        document.kind = ContentPreviewDocument::Kind::html;
        return document;
    }
    if (*type == ov::ContentType::rtfd()) {
        auto html = ov::htmlFromRTFD(path.toStdString());
        if (!html) {
            return document;
        }
        document.kind = ContentPreviewDocument::Kind::text;
        document.html = QString::fromStdString(*html);
        // An RTFD is a folder, so its pictures are resolved inside it. The closing slash matters:
        // against "/a/b/" the name "p.png" gives "/a/b/p.png", but against "/a/b" it gives
        // "/a/p.png".
        document.baseUrl = QUrl::fromLocalFile(QDir(path).absolutePath() + '/');
        return document;
    }
    if (*type == ov::ContentType::rtf() || *type == ov::ContentType::text() ||
        *type == ov::ContentType::plainText()) {
        auto bytes = readFile(path);
        if (!bytes) {
            return document;
        }
        document.kind = ContentPreviewDocument::Kind::text;
        const std::string& contents = *bytes;
        document.html = QString::fromStdString(*type == ov::ContentType::rtf()
                                                   ? ov::htmlFromRTF(contents)
                                                   : ov::htmlFromPlainText(contents));
        // A single file resolves relative names in the folder that contains it.
        document.baseUrl = QUrl::fromLocalFile(QFileInfo(path).absolutePath() + '/');
    }
    return document;
}

} // namespace cw
