// The open documents of the application: opening by extension (also the folder form of a
// document type), one document per file (by canonical path), new untitled documents, the list of
// recent documents, and the review of edited documents before quitting.
//
// Failures: openDocument() throws an OVError naming the file ("The document “X” could not be
// opened.") with the reader's error as reason, and opens nothing; openDocumentPresentingErrors()
// presents that error instead. Recent documents that no longer exist are pruned when listed.
//
// Thread rules: GUI thread only (the public members assert it in debug builds).
#pragma once

#include "appkit/document.h"

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ov {

class DocumentController : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaximumRecentDocuments = 10;
    // The user-defaults key of the recent documents list (paths, newest first).
    static constexpr const char* kRecentDocumentsKey = "OVRecentDocuments";

    struct DocumentType {
        std::string name;
        QString description;                 // e.g. "Cratewright Project"
        std::vector<std::string> extensions; // without the dot
        // A folder with one of the extensions is a document when it holds this file.
        std::optional<std::string> folderContentFile;
        std::function<std::unique_ptr<Document>()> make;
    };

    [[nodiscard]] static DocumentController& shared();
    DocumentController();
    ~DocumentController() override;

    void registerDocumentType(DocumentType type);
    // The type whose extensions name `path`'s extension (any case); none when no type does.
    [[nodiscard]] const DocumentType* typeForPath(const std::filesystem::path& path) const;

    [[nodiscard]] std::vector<Document*> documents() const;
    [[nodiscard]] Document* documentForPath(const std::filesystem::path& path) const;

    // Opens the file (or brings the document that has it to the front) and shows its window
    // when `display`. Throws OVError.
    Document* openDocument(const std::filesystem::path& path, bool display = true);
    // The same, presenting a failure; nullptr then.
    Document* openDocumentPresentingErrors(const std::filesystem::path& path,
                                           QWidget* parent = nullptr);
    // Takes a document that was opened by other means (for example with arguments that its
    // type's make function does not know), so that documentForPath() finds it from now on.
    Document* addDocument(std::unique_ptr<Document> document);
    // A new untitled document of the first registered type.
    Document* openUntitledDocument(bool display = true);
    // The open panel, then opening what was chosen.
    void runOpenPanel(QWidget* parent);

    // Newest first, at most kMaximumRecentDocuments, missing files pruned.
    [[nodiscard]] std::vector<std::filesystem::path> recentDocuments();
    void noteNewRecentDocument(const std::filesystem::path& path);
    void clearRecentDocuments();

    // Asks each document in turn whether it may close (the edited ones ask the user, after their
    // editing in progress has ended) and closes it; `done` learns whether the application may
    // quit (false as soon as one stays open). Every document is asked, since one that looks
    // unedited may hold text typed a moment ago.
    void reviewUnsavedDocuments(std::function<void(bool mayQuit)> done);
    // Asks whether the document may close and closes it.
    void closeDocument(Document* document, std::function<void(bool closed)> done = {});

signals:
    void recentDocumentsChanged();
    void documentsChanged();

private:
    void reviewNext(std::vector<QPointer<Document>> remaining, std::function<void(bool)> done);
    void storeRecentDocuments(const std::vector<std::filesystem::path>& paths);

    std::vector<DocumentType> m_types;
    std::vector<Document*> m_documents;
    int m_untitledCount = 0;
};

} // namespace ov
