// A script document: one script file, held as UTF-8 text and edited in its own window. It
// remembers what the script is for (a component's install script, the installer's JavaScript)
// and what language it holds (the file's extension: "js" is JavaScript, anything else a shell
// script). The file's bytes survive an edit: its line breaks (LF, CRLF or CR, after the first
// line break of the file) and a UTF-8 byte-order mark are written back as they were read.
//
// The document saves itself in place: after a pause in typing, and when its window closes or
// the application quits, instead of asking. The save after a pause takes a copy of the text and
// encodes and writes it on a thread of its own (still atomically), so typing goes on meanwhile;
// every other save first waits for that write, and text typed during it stays edited.
//
// Failures: opening throws OVError: "The document could not be read because it is not valid
// UTF-8 text." for bytes that are not UTF-8, the file system's error otherwise. A save that
// cannot encode the text throws "The document text could not be converted to data for saving."
//
// Thread rules: GUI thread only (the public members assert it in debug builds).
#pragma once

#include "app/script-editor/code_doc_window_controller.h"
#include "appkit/document.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <future>
#include <memory>

namespace ov {

inline constexpr const char* kCodeDocumentErrorDomain = "CodeDocumentError";
inline constexpr const char* kCodeDocumentTypeIdentifier = "com.orvane.cratewright.code";

enum class CodeDocumentError { invalidEncoding, stringConversionFailed, unsupportedType };
[[nodiscard]] OVError makeCodeDocumentError(CodeDocumentError error, const std::string& path = {});

class CodeDocument : public Document {
    Q_OBJECT

public:
    enum class CodeDocumentKind { unknown, installScript, installerScript };
    enum class Language { plainText, shellScript, javaScript };
    enum class LineEnding { lf, crlf, cr };

    // How long typing must pause before the document saves itself.
    static constexpr int kAutosaveDelayMilliseconds = 2000;

    CodeDocument();
    ~CodeDocument() override;

    // Reads the file as a script of that kind. Throws OVError.
    [[nodiscard]] static std::unique_ptr<CodeDocument> open(const std::filesystem::path& path,
                                                            CodeDocumentKind kind);
    [[nodiscard]] static Language languageForPath(const std::filesystem::path& path);

    [[nodiscard]] CodeDocumentKind kind() const { return m_kind; }
    [[nodiscard]] Language language() const { return m_language; }
    // The text as last read or last saved, with line feeds.
    [[nodiscard]] const QString& codeText() const { return m_codeText; }
    [[nodiscard]] LineEnding lineEnding() const { return m_lineEnding; }
    [[nodiscard]] bool hasByteOrderMark() const { return m_byteOrderMark; }

    // Makes the window (once) and puts the text into its editor.
    void makeWindowControllers();
    [[nodiscard]] CodeDocWindowController* windowController() const { return m_windowController; }

    // Shown after the file name in the window title ("Pre-Install Script").
    void setSubtitle(const QString& subtitle);
    [[nodiscard]] const QString& subtitle() const { return m_subtitle; }

    void canClose(Completion done) override;

    // The bytes the text is saved as: line breaks and byte-order mark as read. Throws OVError.
    [[nodiscard]] QByteArray encodedText(const QString& text) const;

protected:
    void readFromFile(const std::filesystem::path& path, const std::string& type) override;
    void writeToFile(const std::filesystem::path& path, const std::string& type,
                     SaveOperation operation) override;
    QWidget* makeWindow() override;
    void updateWindowTitle() override;

private:
    void editorTextChanged();
    void autosave();
    // Waits for the autosave's write, if one is under way, and takes its outcome.
    void finishPendingWrites() override;
    [[nodiscard]] QString editorText() const;

    CodeDocumentKind m_kind = CodeDocumentKind::unknown;
    Language m_language = Language::plainText;
    QString m_codeText;
    LineEnding m_lineEnding = LineEnding::lf;
    bool m_byteOrderMark = false;
    QString m_subtitle;
    QPointer<CodeDocWindowController> m_windowController;
    QTimer m_autosaveTimer;
    struct AutosaveWrite {
        int serial = 0;
        int generation = 0;
        QString text;
        bool written = false;
    };
    std::future<AutosaveWrite> m_autosaveWrite;
    // Counts the editor's changes, and the saves begun.
    int m_textGeneration = 0;
    int m_saveSerial = 0;
};

// Opens the script in the editor: brings forward the window that already shows the file, or
// opens the file, shows its window, adds it to the shared document controller and gives the
// window the subtitle. Throws OVError when the file cannot be opened.
CodeDocument* openCodeDocument(const std::filesystem::path& path,
                               CodeDocument::CodeDocumentKind kind, const QString& subtitle = {});

} // namespace ov
