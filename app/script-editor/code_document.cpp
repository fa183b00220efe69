/*
 * Keeps a script in memory as text with line feeds, while its line-break style and byte-order mark
 * are stored apart and put back on saving. Reading decodes the bytes into m_codeText and, when a
 * window exists, passes them on to its editor, which from then on holds the live text. A change
 * there restarts the autosave timer; the timer starts a write on a second thread, and
 * finishPendingWrites collects the outcome on the GUI thread. The save serial and the text
 * generation decide whether that outcome still describes the document. A direct save collects a
 * pending write before it begins its own.
 */
#include "app/script-editor/code_document.h"

#include "app/script-editor/code_doc_editor_view_controller.h"
#include "app/script-editor/code_doc_window_controller.h"
#include "app/script-editor/source_text_view.h"
#include "appkit/document_controller.h"
#include "foundation/atomic_file.h"
#include "foundation/file_contents.h"
#include "foundation/main_queue.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocument>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ov {

namespace {

namespace fs = std::filesystem;

const QByteArray kByteOrderMark("\xEF\xBB\xBF", 3);

// Rewords a reader's failure so that it names the file, and keeps its code. For run.sh, the
// description "is a FIFO" becomes: The file “run.sh” could not be read because it is a FIFO.
std::string readBytes(const fs::path& path) {
    try {
        return ov::readFileContents(path, kScriptSizeLimit);
    } catch (const ov::OVError& failure) {
        const std::string file = "The file \u201C" + path.filename().string() + "\u201D";
        // The reader's "is a FIFO", "is larger than 16 MiB" complete the sentence; a failed
        // system call gives its own text.
        const std::string& what = failure.description();
        throw OVError(kPOSIXErrorDomain, failure.code(),
                      what.starts_with("is ") ? file + " could not be read because it " + what + "."
                                              : file + " could not be read: " + what,
                      path.string());
    }
}

// The bytes of `text` with its line breaks and byte-order mark. Throws OVError.
QByteArray encoded(QString text, CodeDocument::LineEnding lineEnding, bool byteOrderMark) {
    // The text has only line feeds as breaks here, so one replacement does it: a, LF, b is saved
    // as a, CR, LF, b for crlf. With lf the text passes unchanged.
    if (lineEnding == CodeDocument::LineEnding::crlf)
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    else if (lineEnding == CodeDocument::LineEnding::cr)
        text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // Stateless makes an incomplete sequence at the end, such as a high surrogate without its
    // partner, an error instead of something held back for a next call.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        throw makeCodeDocumentError(CodeDocumentError::stringConversionFailed);
    return byteOrderMark ? kByteOrderMark + bytes : bytes;
}

// The first break decides for the whole file. A file that starts with a CRLF line and goes on with
// LF lines counts as crlf, and is saved with CRLF throughout.
CodeDocument::LineEnding firstLineEnding(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            return CodeDocument::LineEnding::lf;
        if (text[i] == QLatin1Char('\r')) {
            return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')
                       ? CodeDocument::LineEnding::crlf
                       : CodeDocument::LineEnding::cr;
        }
    }
    // Text without a break, an empty file included, gets line feeds for the lines added later.
    return CodeDocument::LineEnding::lf;
}

} // namespace

// The numeric codes follow the order of the enumerators. The last case leaves the switch, so the
// final return also serves any value outside the enumeration.
OVError makeCodeDocumentError(CodeDocumentError error, const std::string& path) {
    switch (error) {
    case CodeDocumentError::invalidEncoding:
        return OVError(kCodeDocumentErrorDomain, 0,
                       "The document could not be read because it is not valid UTF-8 text.", path);
    case CodeDocumentError::stringConversionFailed:
        return OVError(kCodeDocumentErrorDomain, 1,
                       "The document text could not be converted to data for saving.", path);
    case CodeDocumentError::unsupportedType:
        break;
    }
    return OVError(kCodeDocumentErrorDomain, 2, "The document type is not supported.", path);
}

CodeDocument::CodeDocument() {
    OV_ASSERT_MAIN_THREAD();
    setFileType(kCodeDocumentTypeIdentifier);
    // Each start() begins the delay anew, so a single-shot timer fires once after the last change
    // rather than during typing.
    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(kAutosaveDelayMilliseconds);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &CodeDocument::autosave);
}

CodeDocument::~CodeDocument() {
    // The writing thread still posts a call to this object when it is done, so the object must
    // outlive it.
    if (m_autosaveWrite.valid())
        m_autosaveWrite.wait();
    // A window made but never shown is not yet the base class's to delete.
    if (m_windowController && window() != m_windowController)
        delete m_windowController.data();
}

std::unique_ptr<CodeDocument> CodeDocument::open(const fs::path& path, CodeDocumentKind kind) {
    auto document = std::make_unique<CodeDocument>();
    document->readFrom(path, kCodeDocumentTypeIdentifier);
    document->m_kind = kind;
    document->m_language = languageForPath(path);
    return document;
}

// Only the part after the last dot counts, in either case: "setup.min.JS" is JavaScript, while a
// name without an extension is a shell script.
CodeDocument::Language CodeDocument::languageForPath(const fs::path& path) {
    const QString extension = QFileInfo(QString::fromStdString(path.string())).suffix();
    return extension.compare(QLatin1String("js"), Qt::CaseInsensitive) == 0 ? Language::javaScript
                                                                            : Language::shellScript;
}

// Decodes into local variables first and sets the members only once the text has proved valid, so
// bytes that are not UTF-8 leave the document as it was.
void CodeDocument::readFromFile(const fs::path& path, const std::string&) {
    QByteArray bytes = QByteArray::fromStdString(readBytes(path));
    const bool byteOrderMark = bytes.startsWith(kByteOrderMark);
    if (byteOrderMark)
        bytes.remove(0, kByteOrderMark.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw makeCodeDocumentError(CodeDocumentError::invalidEncoding, path.string());
    m_lineEnding = firstLineEnding(text);
    m_byteOrderMark = byteOrderMark;
    // CRLF pairs have to go first. If single carriage returns were replaced before them, each pair
    // would turn into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_codeText = text;
    if (m_windowController) {
        // Filling the editor may count as a change, so the modified flag is cleared after it.
        m_windowController->editor()->setText(m_codeText);
        m_windowController->textView()->document()->setModified(false);
    }
}

// Asserts the GUI thread because it reads the members; the autosave's thread calls encoded() with
// its own copies instead.
QByteArray CodeDocument::encodedText(const QString& text) const {
    OV_ASSERT_MAIN_THREAD();
    return encoded(text, m_lineEnding, m_byteOrderMark);
}

QString CodeDocument::editorText() const {
    if (!m_windowController)
        return m_codeText;
    // The raw text keeps non-breaking spaces; paragraph separators are the line feeds.
    QString text = m_windowController->textView()->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void CodeDocument::writeToFile(const fs::path& path, const std::string&, SaveOperation operation) {
    // The autosave's write must not land after this one.
    finishPendingWrites();
    // Raised only after the pending write has been collected, since finishPendingWrites ignores a
    // write whose serial is no longer the latest.
    ++m_saveSerial;
    const QString text = editorText();
    QByteArray bytes;
    try {
        bytes = encodedText(text);
    } catch (OVError& failure) {
        // The encoder does not know the path, so it is added to the error on the way out. The file
        // has not been touched at this point.
        failure.setSubject(path.string());
        throw;
    }
    writeFileAtomically(path, std::string_view(bytes.constData(), bytes.size()));
    // A copy written elsewhere leaves the document's own state alone: the text still counts as
    // unsaved and the timer keeps running.
    if (operation == SaveOperation::saveTo)
        return;
    m_codeText = text;
    m_autosaveTimer.stop();
    if (m_windowController)
        m_windowController->textView()->document()->setModified(false);
}

void CodeDocument::makeWindowControllers() {
    OV_ASSERT_MAIN_THREAD();
    if (m_windowController)
        return;
    // The signals are connected further down, after the text is in place, so that loading it does
    // not mark the document as edited or start the autosave.
    m_windowController = new CodeDocWindowController(this);
    m_windowController->editor()->setText(m_codeText);
    QTextDocument* text = m_windowController->textView()->document();
    text->setModified(false);
    // The two flags can change each other, so the change count is touched only when they differ.
    // This also keeps the count from being raised twice for one edited state.
    connect(text, &QTextDocument::modificationChanged, this, [this](bool modified) {
        if (modified && !isDocumentEdited())
            updateChangeCount(ChangeType::done);
        else if (!modified && isDocumentEdited())
            updateChangeCount(ChangeType::cleared);
    });
    connect(text, &QTextDocument::contentsChanged, this, &CodeDocument::editorTextChanged);
}

QWidget* CodeDocument::makeWindow() {
    // Does nothing when the window was already made, as openCodeDocument does, so that same window
    // is handed over.
    makeWindowControllers();
    return m_windowController;
}

void CodeDocument::setSubtitle(const QString& subtitle) {
    OV_ASSERT_MAIN_THREAD();
    m_subtitle = subtitle;
    updateWindowTitle();
}

void CodeDocument::updateWindowTitle() {
    QWidget* shown = window();
    if (!shown)
        return;
    QString title =
        filePath() ? QString::fromStdString(filePath()->filename().string()) : displayName();
    if (!m_subtitle.isEmpty())
        title += QStringLiteral(" \u2014 ") + m_subtitle;
    // Qt shows an asterisk in place of [*] while the window is marked modified, so the title must
    // contain it before setWindowModified is called.
    shown->setWindowTitle(title + QStringLiteral("[*]"));
    shown->setWindowModified(isDocumentEdited());
}

void CodeDocument::editorTextChanged() {
    // Counts changes that leave the text unmodified too, such as an undo back to the saved state,
    // so a write under way can tell that its copy is out of date.
    ++m_textGeneration;
    if (m_windowController && m_windowController->textView()->document()->isModified())
        m_autosaveTimer.start();
}

void CodeDocument::autosave() {
    if (!isDocumentEdited() || !filePath())
        return;
    if (m_autosaveWrite.valid() &&
        m_autosaveWrite.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        m_autosaveTimer.start(); // one write at a time: again after the next pause
        return;
    }
    // The write is finished, but its queued call may not have run yet; its outcome is taken here
    // before m_autosaveWrite is assigned again.
    finishPendingWrites();
    if (!m_windowController || fileChangedOnDisk()) {
        saveDocument(); // asks first, as the Save command does
        return;
    }
    // Serial, generation and text are copied together on the GUI thread, so the other thread never
    // reads the editor or the document's members.
    AutosaveWrite write{++m_saveSerial, m_textGeneration, editorText(), false};
    m_autosaveWrite = std::async(std::launch::async, [this, write = std::move(write),
                                                      path = *filePath(), lineEnding = m_lineEnding,
                                                      byteOrderMark = m_byteOrderMark]() mutable {
        try {
            const QByteArray bytes = encoded(write.text, lineEnding, byteOrderMark);
            writeFileAtomically(path, std::string_view(bytes.constData(), bytes.size()));
            write.written = true;
        } catch (const OVError&) {
        }
        // The document waits for this thread before it goes, so it is still here.
        QMetaObject::invokeMethod(
            this, [this] { finishPendingWrites(); }, Qt::QueuedConnection);
        // The queued call can run before this return has made the future ready; get() in
        // finishPendingWrites then waits for the short rest.
        return std::move(write);
    });
}

void CodeDocument::finishPendingWrites() {
    if (!m_autosaveWrite.valid())
        return;
    // get() empties the future, so a second call returns at once, including the one made by the
    // save started below after a failed write.
    AutosaveWrite write = m_autosaveWrite.get();
    if (write.serial != m_saveSerial)
        return; // a later save wrote the file since
    if (!write.written) {
        saveDocument(); // tries again and reports the failure as the Save command does
        return;
    }
    // This write did not pass through the base class's save, so the file's new time is recorded
    // here.
    rememberFileModificationTime();
    m_codeText = std::move(write.text);
    // Text typed during the write is not in the file yet.
    if (write.generation == m_textGeneration && m_windowController)
        m_windowController->textView()->document()->setModified(false);
}

void CodeDocument::canClose(Completion done) {
    OV_ASSERT_MAIN_THREAD();
    if (!isDocumentEdited() || !filePath()) {
        Document::canClose(std::move(done));
        return;
    }
    m_autosaveTimer.stop();
    // Saved in place without asking; when that fails the user decides.
    saveDocument([this, done = std::move(done)](bool saved) mutable {
        if (saved)
            done(true);
        else
            Document::canClose(std::move(done));
    });
}

CodeDocument* openCodeDocument(const fs::path& path, CodeDocument::CodeDocumentKind kind,
                               const QString& subtitle) {
    DocumentController& controller = DocumentController::shared();
    if (Document* open = controller.documentForPath(path)) {
        // An open document keeps its kind and subtitle; the arguments are not applied to it. The
        // result is null when the path is open as another type of document.
        open->showWindows();
        return dynamic_cast<CodeDocument*>(open);
    }
    std::unique_ptr<CodeDocument> document = CodeDocument::open(path, kind);
    // Taken before ownership moves to the controller, because document is empty after that.
    CodeDocument* opened = document.get();
    opened->makeWindowControllers();
    opened->showWindows();
    controller.addDocument(std::move(document));
    opened->setSubtitle(subtitle);
    if (QWidget* shown = opened->window()) {
        shown->raise();
        shown->activateWindow();
    }
    return opened;
}

} // namespace ov
