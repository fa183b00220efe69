/*
 * Reads a drag's local paths, finds the project folder behind a widget and makes sort keys,
 * keeping no state between calls.
 */
#include "app/panes/component/dropped_files.h"

#include "app/document/pi_document.h"
#include "appkit/document_window.h"

#include <QMimeData>
#include <QUrl>

namespace cw {

std::optional<std::vector<std::filesystem::path>> droppedFilePaths(const QMimeData& data) {
    if (!data.hasUrls())
        return std::nullopt;
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : data.urls()) {
        // One remote URL refuses the whole drag: a local file together with a web link gives none,
        // not the file alone.
        if (!url.isLocalFile())
            return std::nullopt;
        paths.emplace_back(url.toLocalFile().toStdString());
    }
    if (paths.empty())
        return std::nullopt;
    return paths;
}

std::optional<std::filesystem::path> projectFolderOfWindow(const QWidget& widget) {
    // Each step may answer null, for another kind of window or document, and all such cases end in
    // the one test below.
    const auto* window = qobject_cast<const ov::DocumentWindow*>(widget.window());
    const auto* document = window ? qobject_cast<const PIDocument*>(window->document()) : nullptr;
    if (!document)
        return std::nullopt;
    return document->documentFolderURL();
}

// Composing first gives canonically equal names equal keys: "e" with a combining acute and the
// single letter "é" both become the bytes C3 A9.
std::string codePointSortKey(std::string_view text) {
    // UTF-8 keeps code-point order under byte comparison.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

} // namespace cw
