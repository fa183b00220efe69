// A document: the contents of one file (or folder) that the user opens, edits and saves, with
// its undo manager, its edited state and its window.
//
// A subclass reads and writes its contents (readFromFile/writeToFile) and makes its window; this
// class does the rest: save, save as, save to (a copy: the document keeps its file), revert, the
// change count (done +1, undone -1, redone +1 from the undo manager; saving or reverting resets
// it), the edited mark in the window title, the Save / Don't Save / Cancel review before closing,
// and a warning before overwriting a file that changed on disk since it was read or saved.
//
// Failures: the non-interactive calls (readFrom, saveToFile, revertToContentsOfFile) throw the
// subclass's OVError and change nothing of the document's state when they fail. The interactive
// ones (saveDocument...) present errors through presentError() and report success to their
// completion.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Documents are owned
// by the DocumentController.
#pragma once

#include "foundation/ov_error.h"
#include "foundation/undo_manager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ov {

class Document : public QObject {
    Q_OBJECT

public:
    enum class SaveOperation { save, saveAs, saveTo };
    enum class ChangeType { done, undone, redone, cleared };
    using Completion = std::function<void(bool succeeded)>;
    // The user-defaults key of the windows' geometry: document path → Qt's saved geometry.
    static constexpr const char* kWindowGeometryKey = "OVDocumentWindowGeometry";

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    [[nodiscard]] const std::optional<std::filesystem::path>& filePath() const;
    [[nodiscard]] const std::string& fileType() const { return m_fileType; }
    void setFileType(std::string type) { m_fileType = std::move(type); }
    // The file's name without its extension, or the untitled name.
    [[nodiscard]] QString displayName() const;
    void setUntitledName(QString name);

    [[nodiscard]] UndoManager& undoManager() { return m_undoManager; }
    [[nodiscard]] int changeCount() const { return m_changeCount; }
    [[nodiscard]] bool isDocumentEdited() const { return m_changeCount != 0; }
    void updateChangeCount(ChangeType change);

    // Reads the file as the document's contents: on success the document has that file, is not
    // edited and has no undo actions.
    void readFrom(const std::filesystem::path& path, const std::string& type);
    // Writes the contents to `path`. save and saveAs then make `path` the document's file and
    // clear the edited state; saveTo leaves the document as it was.
    void saveToFile(const std::filesystem::path& path, SaveOperation operation);
    // Reads the file again, dropping the edits and the undo actions.
    void revertToContentsOfFile(const std::filesystem::path& path);

    // Interactive commands; `done` (optional) learns whether the document was saved.
    void saveDocument(Completion done = {});
    void saveDocumentAs(Completion done = {});
    void saveDocumentTo(Completion done = {});
    void revertDocumentToSaved();
    // When edited, asks Save / Don't Save / Cancel; `done` learns whether the document may close.
    // A document that saves itself in place overrides it. Ends the editing in progress first, so
    // text typed a moment ago counts as an edit.
    virtual void canClose(Completion done);
    // Makes the document's windows end the editing in progress (a field typed into without
    // Return), so the contents hold what the user typed. Closing, reverting and saving call it
    // first; nothing to do by default.
    virtual void endEditing() {}
    // Closes the document and its window (no questions).
    void close();

    // The window; made by makeWindow() on first show. Owned by the document.
    [[nodiscard]] QWidget* window() const { return m_window; }
    void showWindows();

    // What the save panel offers.
    [[nodiscard]] virtual QStringList nameFilters() const { return {}; }
    [[nodiscard]] virtual QString defaultSuffix() const { return {}; }

signals:
    void editedChanged(bool edited);
    void filePathChanged();
    void closed();

protected:
    // Throw OVError on failure.
    virtual void readFromFile(const std::filesystem::path& path, const std::string& type) = 0;
    virtual void writeToFile(const std::filesystem::path& path, const std::string& type,
                             SaveOperation operation) = 0;
    // Makes the document's window; the document takes ownership.
    [[nodiscard]] virtual QWidget* makeWindow() = 0;
    // The window title and edited mark follow the document; subclasses may show more.
    virtual void updateWindowTitle();

    // Runs before the save commands look at the file: a document that writes in the background
    // finishes that write here.
    virtual void finishPendingWrites() {}
    // The file's modification time after a write of the document's own, and whether the file
    // changed since (another program wrote it).
    void rememberFileModificationTime();
    [[nodiscard]] bool fileChangedOnDisk() const;

private:
    // endEditing(), then the edit it made is counted.
    void commitEditing();
    // The window's size and place are kept per document file in the user defaults, so the
    // window opens again where it was closed.
    void storeWindowGeometry() const;
    void restoreWindowGeometry();
    void setFilePath(std::optional<std::filesystem::path> path);
    void setChangeCount(int count);
    void writeInteractively(const std::filesystem::path& path, SaveOperation operation,
                            const Completion& done);
    void runSavePanel(SaveOperation operation, Completion done);

    UndoManager m_undoManager;
    std::optional<std::filesystem::path> m_filePath;
    std::string m_fileType;
    QString m_untitledName = QStringLiteral("Untitled");
    int m_changeCount = 0;
    std::optional<std::filesystem::file_time_type> m_fileModificationTime;
    QPointer<QWidget> m_window;
    bool m_closed = false;
};

} // namespace ov
