/*
 * Runs scripts through CodeDocument using real files in temporary folders: a test writes bytes,
 * opens them, types into the document's text view and compares what a save leaves on disk. Typing
 * needs makeWindowControllers() first, because the view is reached through the window controller.
 * Tests that call openCodeDocument() also involve the process-wide DocumentController, so they
 * check what stays registered there. The autosave test swaps the shared dialogs for scripted ones
 * and has to put the previous ones back.
 */
#include "app/script-editor/code_doc_window_controller.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/source_text_view.h"
#include "appkit/dialogs.h"
#include "appkit/document_controller.h"
#include "appkit/tests/scripted_dialogs.h"
#include "foundation/file_contents.h"
#include "test_support.h"
#include "testing/special_files.h"

#include <QCoreApplication>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ov::CodeDocument;
using Kind = CodeDocument::CodeDocumentKind;
using ov::test::readFile;
using ov::test::writeFile;

// Types at the end of the script as the user would.
void typeAtEnd(CodeDocument& document, const QString& text) {
    // The window controller is dereferenced unchecked, so makeWindowControllers() must have run on
    // the document.
    ov::VXSourceTextView* view = document.windowController()->textView();
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    // Real key events take the path of user input, with its undo steps and edited state;
    // setPlainText() would wipe the undo history instead.
    QTest::keyClicks(view, text);
}

TEST(CodeDocument, LanguageFollowsTheExtension) {
    // The names are bare strings with no file behind them: the language comes from the path alone.
    // The extension is compared without regard to case, and a name with another extension or none
    // counts as a shell script.
    const std::vector<std::pair<const char*, CodeDocument::Language>> cases = {
        {"check.js", CodeDocument::Language::javaScript},
        {"CHECK.JS", CodeDocument::Language::javaScript},
        {"preinstall.sh", CodeDocument::Language::shellScript},
        {"notes.txt", CodeDocument::Language::shellScript},
        {"postinstall", CodeDocument::Language::shellScript},
    };
    for (const auto& [name, language] : cases)
        EXPECT_EQ(CodeDocument::languageForPath(name), language) << name;
}

TEST(CodeDocument, BytesThatAreNotUtf8DoNotOpen) {
    ov::test::TemporaryFolder folder;
    const fs::path path = folder.path() / "bad.sh";
    // The bytes FF and FE cannot occur anywhere in valid UTF-8, so decoding has to fail whatever
    // surrounds them.
    writeFile(path, "echo \xff\xfe\n");
    try {
        (void)CodeDocument::open(path, Kind::installScript);
        // FAIL() returns from the test, so the missing-file check below runs only if this open
        // threw.
        FAIL() << "opened";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.description(),
                  "The document could not be read because it is not valid UTF-8 text.");
        EXPECT_EQ(error.domain(), ov::kCodeDocumentErrorDomain);
    }
    EXPECT_THROW((void)CodeDocument::open(folder.path() / "missing.sh", Kind::installScript),
                 ov::OVError);
}

// Edit on a script path that holds no script fails at once with an error saying what is there,
// instead of blocking on a FIFO or reading /dev/zero until memory runs out.
TEST(CodeDocument, OnlyRegularFilesOfAScriptsSizeOpen) {
    ov::test::TemporaryFolder folder;
    // Opening a FIFO for reading blocks until a writer appears, and none does here; the kind of
    // file has to be found out before any read.
    cw::testing::makeFifo(folder.path() / "fifo.sh");
    // The link is followed to judge the kind, a device, yet the expected message names the link,
    // zero.sh, and not its target.
    fs::create_symlink("/dev/zero", folder.path() / "zero.sh");
    const fs::path large = folder.path() / "large.sh";
    writeFile(large, "");
    // Growing the file by resizing puts it one byte over the limit without the test having to
    // write megabytes of data.
    fs::resize_file(large, ov::kScriptSizeLimit + 1);
    const struct {
        fs::path path;
        std::string description;
    } cases[] = {
        {folder.path() / "fifo.sh",
         "The file \u201Cfifo.sh\u201D could not be read because it is a FIFO."},
        {"/dev/zero", "The file \u201Czero\u201D could not be read because it is a device."},
        {folder.path() / "zero.sh",
         "The file \u201Czero.sh\u201D could not be read because it is a device."},
        {folder.path(), "The file \u201C" + folder.path().filename().string() +
                            "\u201D could not be read because it is a folder."},
        {large,
         "The file \u201Clarge.sh\u201D could not be read because it is larger than 16 MiB."},
    };
    for (const auto& c : cases) {
        try {
            (void)ov::openCodeDocument(c.path, Kind::installerScript, QString());
            // ADD_FAILURE() does not leave the loop, so one path that opens by mistake does not
            // hide the results of the others.
            ADD_FAILURE() << c.path << " opened";
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.description(), c.description) << c.path;
            // The message shows just the last path component, while subject() carries the full
            // path as it was passed in.
            EXPECT_EQ(error.subject(), c.path.string());
        }
        // A failed open must leave nothing registered, or a later open of the same path would find
        // a document that was never loaded.
        EXPECT_EQ(ov::DocumentController::shared().documentForPath(c.path), nullptr) << c.path;
    }
}

TEST(CodeDocument, LineBreaksAndByteOrderMarkSurviveAnEdit) {
    struct Case {
        const char* what;
        std::string before;
        std::string after; // after typing "x" at the end and a line "y"
    };
    // A typed Return is written in the style the file already uses, so the CRLF case gains
    // "x\r\ny"; an empty file has no style to copy and gets a line feed. The non-breaking space is
    // listed because QTextDocument::toPlainText() turns it into an ordinary space. Its literals
    // are split since "\xA0b" would be read as one longer hex escape.
    const std::vector<Case> cases = {
        {"line feeds", "echo a\necho b\n", "echo a\necho b\nx\ny"},
        {"CRLF", "echo a\r\necho b\r\n", "echo a\r\necho b\r\nx\r\ny"},
        {"CR", "echo a\recho b\r", "echo a\recho b\rx\ry"},
        {"byte-order mark and CRLF", "\xEF\xBB\xBFsh\r\n", "\xEF\xBB\xBFsh\r\nx\r\ny"},
        {"empty", "", "x\ny"},
        {"non-breaking space",
         "a\xC2\xA0"
         "b\n",
         "a\xC2\xA0"
         "b\nx\ny"},
    };
    for (const Case& c : cases) {
        ov::test::TemporaryFolder folder;
        const fs::path path = folder.path() / "script.sh";
        writeFile(path, c.before);
        auto document = CodeDocument::open(path, Kind::installScript);
        document->makeWindowControllers();
        // Unchanged text saves back byte for byte.
        document->saveToFile(path, ov::Document::SaveOperation::save);
        EXPECT_EQ(readFile(path), c.before) << c.what;
        // The text goes in as x, Return, y, because the line break has to come from the Return key
        // handling.
        typeAtEnd(*document, QStringLiteral("x"));
        QTest::keyClick(document->windowController()->textView(), Qt::Key_Return);
        typeAtEnd(*document, QStringLiteral("y"));
        EXPECT_TRUE(document->isDocumentEdited()) << c.what;
        document->saveToFile(path, ov::Document::SaveOperation::save);
        EXPECT_EQ(readFile(path), c.after) << c.what;
        EXPECT_FALSE(document->isDocumentEdited()) << c.what;
    }
}

TEST(CodeDocument, SavingKeepsTheScriptExecutable) {
    ov::test::TemporaryFolder folder;
    const fs::path path = folder.path() / "postinstall";
    writeFile(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms(0755));
    auto document = CodeDocument::open(path, Kind::installScript);
    document->makeWindowControllers();
    typeAtEnd(*document, QStringLiteral("exit 0"));
    document->saveToFile(path, ov::Document::SaveOperation::save);
    // The mask perms::all covers the set-id and sticky bits too. A save that put a fresh file in
    // place without copying the mode would lose the execute bits here.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0755));
}

TEST(CodeDocument, UndoingBackToTheSavedTextClearsTheEditedState) {
    ov::test::TemporaryFolder folder;
    const fs::path path = folder.path() / "a.sh";
    writeFile(path, "echo\n");
    auto document = CodeDocument::open(path, Kind::installScript);
    document->makeWindowControllers();
    ASSERT_FALSE(document->isDocumentEdited());
    typeAtEnd(*document, QStringLiteral("ls"));
    EXPECT_TRUE(document->isDocumentEdited());
    // Both letters were typed without a pause or caret move and form one undo step, so a single
    // undo() arrives at the saved text.
    document->windowController()->textView()->undo();
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST(CodeDocument, SavesItselfInPlaceWhenTypingPausesAndWhenClosed) {
    auto dialogs = std::make_unique<ov::ScriptedDialogs>();
    // The raw pointer is taken before the move and stays usable while the scripted dialogs are
    // installed.
    ov::ScriptedDialogs* asked = dialogs.get();
    auto previous = ov::Dialogs::setShared(std::move(dialogs));
    ov::test::TemporaryFolder folder;
    const fs::path path = folder.path() / "a.sh";
    writeFile(path, "echo\n");
    {
        // The inner block destroys the document while the scripted dialogs are still in place, so
        // a question asked during destruction would be recorded as well.
        auto document = CodeDocument::open(path, Kind::installScript);
        document->makeWindowControllers();
        typeAtEnd(*document, QStringLiteral("one"));
        // Straight after typing the file is unchanged: the save waits for a pause and does not run
        // per keystroke. The wait below runs the event loop, which a delayed save needs, and ends
        // as soon as the condition holds; 30 seconds is just the upper bound.
        EXPECT_EQ(readFile(path), "echo\n");
        // The pause after typing saves the script by itself.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return readFile(path) == "echo\none" && !document->isDocumentEdited(); }, 30000))
            << readFile(path);

        typeAtEnd(*document, QStringLiteral(" two"));
        bool mayClose = false;
        // No event loop runs between the typing and this call, so the save of " two" must come
        // from canClose() itself. The callback has to be called before canClose() returns, since
        // mayClose is read on the next line.
        document->canClose([&](bool closable) { mayClose = closable; });
        EXPECT_TRUE(mayClose);
        EXPECT_EQ(readFile(path), "echo\none two");
    }
    EXPECT_TRUE(asked->asked().empty()) << "nothing was asked";
    // This drops the scripted dialogs and leaves the raw pointer dangling, which is why the
    // questions are read first.
    ov::Dialogs::setShared(std::move(previous));
}

TEST(CodeDocument, OpeningAFileTwiceGivesOneWindow) {
    ov::test::TemporaryFolder folder;
    const fs::path path = folder.path() / "postinstall.sh";
    writeFile(path, "echo\n");
    CodeDocument* first =
        ov::openCodeDocument(path, Kind::installScript, QStringLiteral("Post-Install Script"));
    ASSERT_NE(first, nullptr);
    // The extra "." makes the path differ as text, so finding the first document requires
    // comparing normalised paths.
    CodeDocument* second =
        ov::openCodeDocument(folder.path() / "." / "postinstall.sh", Kind::installScript);
    EXPECT_EQ(first, second);
    // "[*]" is Qt's placeholder for the modified marker; windowTitle() returns it unexpanded.
    EXPECT_EQ(first->window()->windowTitle(),
              QStringLiteral("postinstall.sh \u2014 Post-Install Script[*]"));
    // A second call must keep the existing window, since openCodeDocument() has already made one.
    first->makeWindowControllers();
    EXPECT_EQ(first->window(), first->windowController()) << "no second window";
    first->close();
    // Deferred deletions wait for the event loop, which this test does not run, so they are
    // delivered by hand. After this the pointers first and second must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ov::DocumentController::shared().documentForPath(path), nullptr);
}

} // namespace
