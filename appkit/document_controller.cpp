/*
 * Keeps the open documents in one list that opening, creating and closing all work on. Opening
 * first looks for a document that already has the canonical path, then makes one from the type
 * matching the extension, reads it and only then adds it. Adding connects the document's signals:
 * closing takes it off the list, a changed path puts the file at the head of the recent ones. The
 * review before quitting walks a copy of the list, each answer starting the next step.
 */
#include "appkit/document_controller.h"

#include "appkit/dialogs.h"
#include "appkit/error_presentation.h"
#include "foundation/error_builder.h"
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"

#include <QFileInfo>
#include <algorithm>
#include <cctype>

namespace ov {

namespace {

namespace fs = std::filesystem;

// Paths that reach one file through a symbolic link or ".." come out equal, which the comparisons
// below rely on. The weak form accepts parts that do not exist; on a file system error the path is
// only normalised as text.
fs::path canonicalPath(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal() : result;
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

QString quoted(const fs::path& path) {
    return QStringLiteral("\u201C") + QString::fromStdString(path.filename().string()) +
           QStringLiteral("\u201D");
}

} // namespace

DocumentController& DocumentController::shared() {
    static DocumentController* controller = new DocumentController; // lives as long as the process
    return *controller;
}

DocumentController::DocumentController() = default;

DocumentController::~DocumentController() = default;

void DocumentController::registerDocumentType(DocumentType type) {
    OV_ASSERT_MAIN_THREAD();
    m_types.push_back(std::move(type));
}

// The first registered type that names the extension wins. The result points into m_types, so it
// holds only until the next registerDocumentType(), which may move the elements.
const DocumentController::DocumentType*
DocumentController::typeForPath(const fs::path& path) const {
    OV_ASSERT_MAIN_THREAD();
    std::string extension = path.extension().string();
    if (extension.empty() && path.filename().empty())
        extension = path.parent_path().extension().string(); // "X.cratewright/"
    if (extension.size() < 2)
        return nullptr;
    extension = lowercase(extension.substr(1));
    for (const DocumentType& type : m_types) {
        for (const std::string& candidate : type.extensions) {
            if (lowercase(candidate) == extension)
                return &type;
        }
    }
    return nullptr;
}

std::vector<Document*> DocumentController::documents() const {
    OV_ASSERT_MAIN_THREAD();
    return m_documents;
}

// Untitled documents have no path and never match. Open documents' paths are made canonical on
// each call, so the search touches the file system.
Document* DocumentController::documentForPath(const fs::path& path) const {
    OV_ASSERT_MAIN_THREAD();
    const fs::path wanted = canonicalPath(path);
    for (Document* document : m_documents) {
        if (document->filePath() && canonicalPath(*document->filePath()) == wanted)
            return document;
    }
    return nullptr;
}

Document* DocumentController::addDocument(std::unique_ptr<Document> owned) {
    OV_ASSERT_MAIN_THREAD();
    Document* document = owned.release();
    // From here the controller owns the document as its QObject parent. m_documents holds plain
    // pointers, so the closed handler takes the document out before it is deleted.
    document->setParent(this);
    m_documents.push_back(document);
    connect(document, &Document::closed, this, [this, document] {
        std::erase(m_documents, document);
        // The document is still emitting this signal; deleting it at once would destroy it while
        // its own code runs.
        document->deleteLater();
        emit documentsChanged();
    });
    connect(document, &Document::filePathChanged, this, [this, document] {
        if (document->filePath())
            noteNewRecentDocument(*document->filePath());
    });
    emit documentsChanged();
    return document;
}

Document* DocumentController::openDocument(const fs::path& requested, bool display) {
    OV_ASSERT_MAIN_THREAD();
    const fs::path path = canonicalPath(requested);
    if (Document* open = documentForPath(path)) {
        if (display)
            open->showWindows();
        return open;
    }
    const DocumentType* type = typeForPath(path);
    if (!type) {
        OVError unknown(
            kCocoaErrorDomain, 256,
            QStringLiteral("The document %1 could not be opened.").arg(quoted(path)).toStdString(),
            path.string());
        unknown.setFailureReason("Cratewright cannot open files of this type.");
        throw unknown;
    }
    std::unique_ptr<Document> document = type->make();
    document->setFileType(type->name);
    // Until the read succeeds only the unique_ptr owns the document, so a throw destroys it and
    // leaves the open and recent lists untouched.
    try {
        document->readFrom(path, type->name);
    } catch (const OVError& failure) {
        throw operationError(
            QStringLiteral("The document %1 could not be opened.").arg(quoted(path)), failure,
            path.string());
    }
    Document* added = addDocument(std::move(document));
    // addDocument() connects filePathChanged only after the read has set the path, so that handler
    // cannot note a freshly opened file.
    noteNewRecentDocument(path);
    if (display)
        added->showWindows();
    return added;
}

Document* DocumentController::openDocumentPresentingErrors(const fs::path& path, QWidget* parent) {
    OV_ASSERT_MAIN_THREAD();
    try {
        return openDocument(path);
    } catch (const OVError& failure) {
        presentError(failure, parent);
        return nullptr;
    }
}

Document* DocumentController::openUntitledDocument(bool display) {
    OV_ASSERT_MAIN_THREAD();
    if (m_types.empty())
        return nullptr;
    std::unique_ptr<Document> document = m_types.front().make();
    document->setFileType(m_types.front().name);
    // The count only goes up: the first name is "Untitled", the next "Untitled 2", and closing a
    // document does not free its number.
    ++m_untitledCount;
    document->setUntitledName(m_untitledCount == 1
                                  ? QStringLiteral("Untitled")
                                  : QStringLiteral("Untitled %1").arg(m_untitledCount));
    Document* added = addDocument(std::move(document));
    if (display)
        added->showWindows();
    return added;
}

void DocumentController::runOpenPanel(QWidget* parent) {
    OV_ASSERT_MAIN_THREAD();
    OpenPanelOptions options;
    options.title = QStringLiteral("Open");
    QStringList patterns;
    for (const DocumentType& type : m_types) {
        QStringList typePatterns;
        for (const std::string& extension : type.extensions)
            typePatterns << QStringLiteral("*.") + QString::fromStdString(extension);
        options.nameFilters << type.description + QStringLiteral(" (") +
                                   typePatterns.join(QLatin1Char(' ')) + QStringLiteral(")");
        if (type.folderContentFile)
            options.allowFolderDocuments = true;
    }
    Dialogs::shared().runOpenPanel(parent, options, [this, parent](const QStringList& paths) {
        // Each path is tried by itself: a failure is presented and the loop goes on.
        for (const QString& path : paths)
            openDocumentPresentingErrors(fs::path(path.toStdString()), parent);
    });
}

std::vector<fs::path> DocumentController::recentDocuments() {
    OV_ASSERT_MAIN_THREAD();
    std::vector<fs::path> paths;
    bool pruned = false;
    if (auto stored = UserDefaults::standard().array(kRecentDocumentsKey)) {
        for (const PlistValue& value : *stored) {
            if (!value.isString())
                continue;
            fs::path path(value.asString());
            std::error_code error;
            // This overload reports errors without throwing; a check that fails counts as missing.
            // Entries beyond the limit are dropped the same way.
            if (fs::exists(path, error) && paths.size() < kMaximumRecentDocuments)
                paths.push_back(std::move(path));
            else
                pruned = true;
        }
    }
    // Storing emits recentDocumentsChanged, so a listing that dropped nothing stays silent.
    if (pruned)
        storeRecentDocuments(paths);
    return paths;
}

void DocumentController::noteNewRecentDocument(const fs::path& path) {
    OV_ASSERT_MAIN_THREAD();
    const fs::path added = canonicalPath(path);
    std::vector<fs::path> paths = recentDocuments();
    // A known path moves to the front instead of appearing twice. With 10 entries, a known path
    // gives 9 + 1; a new one gives 11, cut back to 10 by losing the oldest.
    std::erase(paths, added);
    paths.insert(paths.begin(), added);
    if (paths.size() > kMaximumRecentDocuments)
        paths.resize(kMaximumRecentDocuments);
    storeRecentDocuments(paths);
}

void DocumentController::clearRecentDocuments() {
    OV_ASSERT_MAIN_THREAD();
    storeRecentDocuments({});
}

void DocumentController::storeRecentDocuments(const std::vector<fs::path>& paths) {
    PlistValue::Array values;
    for (const fs::path& path : paths)
        values.emplace_back(path.string());
    try {
        if (values.empty())
            UserDefaults::standard().remove(kRecentDocumentsKey);
        else
            UserDefaults::standard().set(kRecentDocumentsKey, PlistValue(std::move(values)));
    } catch (const OVError&) {
        // The list is a convenience: a preferences file that cannot be written loses it.
    }
    emit recentDocumentsChanged();
}

// canClose() may answer later, after asking the user, so the outcome goes through `done`. On a yes
// the document is closed before `done` runs.
void DocumentController::closeDocument(Document* document, std::function<void(bool)> done) {
    document->canClose([document, done = std::move(done)](bool mayClose) {
        if (mayClose)
            document->close();
        if (done)
            done(mayClose);
    });
}

void DocumentController::reviewUnsavedDocuments(std::function<void(bool)> done) {
    OV_ASSERT_MAIN_THREAD();
    // A copy, because closing takes documents out of m_documents during the review; a QPointer
    // turns null when its document is deleted.
    std::vector<QPointer<Document>> all(m_documents.begin(), m_documents.end());
    reviewNext(std::move(all), std::move(done));
}

// Handles one document and continues from its answer. With A and B, two yeses end in an empty list
// and done(true); a no for A gives done(false) and B is not asked. `done` is called unchecked, so
// it must not be empty.
void DocumentController::reviewNext(std::vector<QPointer<Document>> remaining,
                                    std::function<void(bool)> done) {
    // A document closed by other means while an earlier one was asked about is skipped.
    while (!remaining.empty() && !remaining.front())
        remaining.erase(remaining.begin());
    if (remaining.empty()) {
        done(true);
        return;
    }
    Document* document = remaining.front();
    remaining.erase(remaining.begin());
    closeDocument(document, [this, remaining = std::move(remaining),
                             done = std::move(done)](bool closed) mutable {
        if (!closed) {
            done(false);
            return;
        }
        reviewNext(std::move(remaining), std::move(done));
    });
}

} // namespace ov
