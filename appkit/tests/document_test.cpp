/*
 * Takes documents through opening, editing, saving, reverting, closing and quitting, with a text
 * file as the contents and scripted answers in place of dialogs. The fixture installs the scripted
 * dialogs as the shared ones, registers a txt type that makes TextDocument and gives each test a
 * folder of its own. Tests queue their answers before the command that asks, in the order of the
 * questions; the callbacks have run by the time the command returns, so results are checked
 * directly. The document controller is shared, so the fixture clears its recent list at the start
 * and closes its documents at the end.
 */
#include "appkit/document.h"
#include "appkit/document_controller.h"
#include "appkit/document_window.h"
#include "appkit/error_presentation.h"
#include "appkit/tests/scripted_dialogs.h"
#include "foundation/ov_error.h"
#include "foundation/undo_manager.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using Answer = ov::ScriptedDialogs;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A document whose contents are one line of text; a text starting with "bad" cannot be read.
class TextDocument : public ov::Document {
public:
    std::string text;
    // When set, a write throws before the file is opened, so the contents on disk stay as they
    // were.
    bool failWrites = false;
    // Text typed into the window but not yet committed (no Return, no focus change).
    std::optional<std::string> typing;

    // The exchange empties typing before setText runs, so a second call finds nothing and adds no
    // second undo step.
    void endEditing() override {
        if (typing)
            setText(*std::exchange(typing, std::nullopt));
    }

    // The undo action calls setText again, which registers the opposite change, and that is what
    // redo uses. Going from "one" to "two" registers "one"; undoing sets "one" and registers
    // "two". The old text is captured by value, since the member has changed by the time the
    // action runs.
    void setText(std::string newText) {
        const std::string old = text;
        undoManager().registerUndo(this, [this, old] { setText(old); });
        text = std::move(newText);
    }

protected:
    void readFromFile(const fs::path& path, const std::string&) override {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw ov::OVError("test", 1, "The file could not be read.", path.string());
        // The contents are read into a local first, so text keeps its value when either error is
        // thrown.
        std::string read{std::istreambuf_iterator<char>(in), {}};
        if (read.starts_with("bad"))
            throw ov::OVError("test", 2, "The file is damaged.", path.string());
        text = read;
    }
    void writeToFile(const fs::path& path, const std::string&, SaveOperation) override {
        if (failWrites)
            throw ov::OVError("test", 3, "The disk is full.", path.string());
        std::ofstream out(path, std::ios::binary);
        // Output is buffered, so a full disk may show only at the flush; both results are checked
        // before the save counts as done.
        if (!(out << text) || !out.flush())
            throw ov::OVError("test", 3, "The file could not be written.", path.string());
    }
    QWidget* makeWindow() override { return new ov::DocumentWindow(this); }
    QString defaultSuffix() const override { return QStringLiteral("txt"); }
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cw-document-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer, and pattern
        // holds the real name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        auto dialogs = std::make_unique<ov::ScriptedDialogs>();
        // The plain pointer is taken before ownership moves away; it is for use until TearDown
        // replaces the shared dialogs.
        m_dialogs = dialogs.get();
        ov::Dialogs::setShared(std::move(dialogs));
        auto& controller = ov::DocumentController::shared();
        // Tests may run in one process with one controller, so the type is registered when it is
        // not there yet.
        if (!controller.typeForPath("x.txt")) {
            controller.registerDocumentType(
                {"test.text", QStringLiteral("Text"), {"txt"}, std::nullopt, [] {
                     return std::make_unique<TextDocument>();
                 }});
        }
        controller.clearRecentDocuments();
    }
    void TearDown() override {
        for (ov::Document* document : ov::DocumentController::shared().documents())
            document->close();
        // Deferred deletions wait for an event loop that the tests do not run, so they are carried
        // out here, before the dialogs and the folder go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_dialogs->unexpected().empty())
            << m_dialogs->unexpected().front().toStdString();
        // An answer left over means a question that the test expected was not asked.
        EXPECT_EQ(m_dialogs->answersLeft(), 0u);
        ov::Dialogs::setShared(nullptr);
        fs::remove_all(m_folder);
    }

    fs::path file(const std::string& name, const std::string& text) const {
        writeFile(m_folder / name, text);
        return m_folder / name;
    }
    TextDocument* open(const fs::path& path) {
        return static_cast<TextDocument*>(ov::DocumentController::shared().openDocument(path));
    }
    // Ends the undo group that collects changes made in one turn of the event loop. Without this,
    // two edits in a row would fall into one group and one undo would take back both.
    static void edit(TextDocument* document, const std::string& text) {
        document->setText(text);
        ov::UndoManager::endAutomaticGroups(); // one turn of the event loop
    }

    fs::path m_folder;
    ov::ScriptedDialogs* m_dialogs = nullptr;
};

TEST_F(DocumentTest, ChangeCountFollowsUndoAndSaving) {
    TextDocument* document = open(file("a.txt", "one"));
    QWidget* window = document->window();
    ASSERT_NE(window, nullptr);
    // Qt shows the modified mark in place of [*] and hides the placeholder otherwise, so the title
    // text is the same whether edited or not.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("a[*]"));
    EXPECT_FALSE(window->isWindowModified());

    edit(document, "two");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());
    // The edited state is relative to the last save: undoing the one edit returns to it, redoing
    // leaves it.
    document->undoManager().undo();
    EXPECT_FALSE(document->isDocumentEdited());
    document->undoManager().redo();
    EXPECT_TRUE(document->isDocumentEdited());

    bool saved = false;
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(readFile(m_folder / "a.txt"), "two");
    EXPECT_FALSE(window->isWindowModified());
    // Undoing past the save point makes the document edited again.
    document->undoManager().undo();
    EXPECT_EQ(document->text, "one");
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentTest, SaveAsMovesTheDocumentSaveToOnlyCopies) {
    auto& controller = ov::DocumentController::shared();
    auto* document = static_cast<TextDocument*>(controller.openUntitledDocument());
    edit(document, "draft");
    EXPECT_EQ(document->displayName(), QStringLiteral("Untitled"));

    // Saving an untitled document asks where; the suffix is added.
    m_dialogs->answer(Answer::SaveAnswer{QString::fromStdString((m_folder / "first").string())});
    document->saveDocument();
    ASSERT_TRUE(document->filePath());
    EXPECT_EQ(*document->filePath(), m_folder / "first.txt");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(controller.recentDocuments().front(), m_folder / "first.txt");

    edit(document, "changed");
    m_dialogs->answer(Answer::SaveAnswer{QString::fromStdString((m_folder / "copy.txt").string())});
    // Writes a copy and leaves the document as it was: it still belongs to first.txt, whose text
    // is "draft", so it stays edited.
    document->saveDocumentTo();
    EXPECT_EQ(readFile(m_folder / "copy.txt"), "changed");
    EXPECT_EQ(*document->filePath(), m_folder / "first.txt");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(readFile(m_folder / "first.txt"), "draft");

    // A cancelled panel saves nothing.
    m_dialogs->answer(Answer::SaveAnswer{std::nullopt});
    // Starts as true, so the check for false also shows that the callback ran.
    bool saved = true;
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentTest, ClosingAnEditedDocumentAsks) {
    auto& controller = ov::DocumentController::shared();
    TextDocument* document = open(file("b.txt", "old"));
    edit(document, "new");

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Cancel")});
    bool closed = true;
    controller.closeDocument(document, [&](bool ok) { closed = ok; });
    EXPECT_FALSE(closed);
    ASSERT_EQ(controller.documents().size(), 1u);
    const auto& asked = m_dialogs->asked().back();
    EXPECT_EQ(
        asked.text,
        QStringLiteral("Do you want to save the changes made to the document \u201Cb\u201D?"));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Save"), QStringLiteral("Don\u2019t Save"),
                                          QStringLiteral("Cancel")}));
    EXPECT_TRUE(asked.sheet);

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Save")});
    controller.closeDocument(document, [&](bool ok) { closed = ok; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(readFile(m_folder / "b.txt"), "new");
    EXPECT_TRUE(controller.documents().empty());
}

TEST_F(DocumentTest, AFailedSaveKeepsTheDocumentOpenAndEdited) {
    auto& controller = ov::DocumentController::shared();
    const fs::path folder = m_folder;
    TextDocument* document = open(file("c.txt", "kept"));
    edit(document, "lost?");
    document->failWrites = true;

    // Two questions follow each other: whether to save, then the error alert, which takes the
    // second answer. The failed save counts as a cancelled close.
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Save")});
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("OK")}); // the error
    bool closed = true;
    controller.closeDocument(document, [&](bool ok) { closed = ok; });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(readFile(folder / "c.txt"), "kept");
    EXPECT_EQ(m_dialogs->asked().back().text,
              QStringLiteral("The document \u201Cc\u201D could not be saved."));
    EXPECT_EQ(m_dialogs->asked().back().informativeText, QStringLiteral("The disk is full."));
}

TEST_F(DocumentTest, RevertDropsEditsAndUndo) {
    TextDocument* document = open(file("d.txt", "saved"));
    edit(document, "edited");
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Cancel")});
    document->revertDocumentToSaved();
    EXPECT_EQ(document->text, "edited");

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Revert")});
    document->revertDocumentToSaved();
    EXPECT_EQ(document->text, "saved");
    EXPECT_FALSE(document->isDocumentEdited());
    // Undo steps lead to texts that the revert has thrown away, so the history is emptied too.
    EXPECT_FALSE(document->undoManager().canUndo());
}

TEST_F(DocumentTest, WarnsBeforeOverwritingAFileChangedOnDisk) {
    const fs::path path = file("e.txt", "mine");
    TextDocument* document = open(path);
    edit(document, "mine, edited");
    writeFile(path, "theirs");
    // Both writes can fall within one step of the file system's clock; moving the time on by five
    // seconds makes the change visible by its date.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Cancel")});
    document->saveDocument();
    EXPECT_EQ(readFile(path), "theirs");
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Save Anyway")});
    document->saveDocument();
    EXPECT_EQ(readFile(path), "mine, edited");
    // Once saved, the file is ours again: no more warnings.
    edit(document, "again");
    document->saveDocument();
    EXPECT_EQ(readFile(path), "again");
}

TEST_F(DocumentTest, OneDocumentPerFileAndOpenErrorsNameTheFile) {
    auto& controller = ov::DocumentController::shared();
    const fs::path path = file("f.txt", "x");
    fs::create_directory(m_folder / "sub");
    TextDocument* first = open(path);
    // The path has another spelling, and the link below another name, yet both lead to the same
    // file and so to the same document object.
    EXPECT_EQ(open(m_folder / "sub" / ".." / "f.txt"), first);
    fs::create_symlink(path, m_folder / "link.txt");
    EXPECT_EQ(open(m_folder / "link.txt"), first);
    EXPECT_EQ(controller.documents().size(), 1u);

    const fs::path damaged = file("g.txt", "bad contents");
    try {
        open(damaged);
        FAIL() << "opened a damaged file";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.description(), "The document \u201Cg.txt\u201D could not be opened.");
        EXPECT_NE(error.failureReason().find("The file is damaged."), std::string::npos);
    }
    EXPECT_EQ(controller.documents().size(), 1u);

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("OK")});
    EXPECT_EQ(controller.openDocumentPresentingErrors(m_folder / "h.unknown"), nullptr);
    EXPECT_EQ(m_dialogs->asked().back().text,
              QStringLiteral("The document \u201Ch.unknown\u201D could not be opened."));
}

TEST_F(DocumentTest, RecentDocumentsKeepTenAndPruneMissingFiles) {
    auto& controller = ov::DocumentController::shared();
    // Files r0 to r11 are noted in turn, newest first in the list. With room for ten, r0 and r1
    // drop out, which leaves r11 at the front and r2 at the back.
    for (int i = 0; i < 12; ++i)
        controller.noteNewRecentDocument(file("r" + std::to_string(i) + ".txt", "r"));
    std::vector<fs::path> recent = controller.recentDocuments();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), m_folder / "r11.txt");
    EXPECT_EQ(recent.back(), m_folder / "r2.txt");

    controller.noteNewRecentDocument(m_folder / "r5.txt"); // moves to the front, no duplicate
    fs::remove(m_folder / "r11.txt");
    // Of the ten entries r11 no longer exists on disk and is left out of the list, so nine remain.
    recent = controller.recentDocuments();
    ASSERT_EQ(recent.size(), 9u);
    EXPECT_EQ(recent.front(), m_folder / "r5.txt");

    controller.clearRecentDocuments();
    EXPECT_TRUE(controller.recentDocuments().empty());
}

TEST_F(DocumentTest, QuitReviewStopsAtTheFirstCancel) {
    auto& controller = ov::DocumentController::shared();
    TextDocument* first = open(file("q1.txt", "1"));
    TextDocument* second = open(file("q2.txt", "2"));
    TextDocument* clean = open(file("q3.txt", "3"));
    edit(first, "1!");
    edit(second, "2!");
    (void)clean;

    // The answers go to q1 and q2 in the order in which they were opened. q3 has no changes, so
    // the review does not ask about it.
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Don\u2019t Save")});
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Cancel")});
    // Empty until the callback runs, so the check below tells a missing call from a refusal.
    std::optional<bool> mayQuit;
    controller.reviewUnsavedDocuments([&](bool ok) { mayQuit = ok; });
    ASSERT_TRUE(mayQuit);
    EXPECT_FALSE(*mayQuit);
    EXPECT_EQ(controller.documents().size(), 2u); // the first closed, unsaved
    EXPECT_EQ(readFile(m_folder / "q1.txt"), "1");

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Save")});
    // q2 is the one edited document left, so one answer is enough; q3 closes unasked.
    controller.reviewUnsavedDocuments([&](bool ok) { mayQuit = ok; });
    EXPECT_TRUE(*mayQuit);
    EXPECT_EQ(readFile(m_folder / "q2.txt"), "2!");
    EXPECT_TRUE(controller.documents().empty()) << "a quit closes every document";
}

// A document's window opens again at the size and place it had when the document closed; another
// document's window is not affected.
TEST_F(DocumentTest, AWindowReopensWhereItsDocumentWasClosed) {
    auto& controller = ov::DocumentController::shared();
    const fs::path path = file("geometry.txt", "g");
    TextDocument* document = open(path);
    document->showWindows();
    QWidget* window = document->window();
    window->setGeometry(60, 70, 640, 480);
    // The document is unedited, so it closes without a question; the geometry has to be kept by
    // then.
    controller.closeDocument(document);
    QCoreApplication::processEvents();

    TextDocument* reopened = open(path);
    reopened->showWindows();
    EXPECT_EQ(reopened->window()->size(), QSize(640, 480));
    EXPECT_EQ(reopened->window()->pos(), window->pos());

    TextDocument* other = open(file("other-geometry.txt", "o"));
    other->showWindows();
    EXPECT_NE(other->window()->size(), QSize(640, 480));
    controller.closeDocument(reopened);
    controller.closeDocument(other);
}

// Text typed and not yet committed is an edit by the time each command looks: the review asks
// about it, saving writes it, reverting drops it.
TEST_F(DocumentTest, TypingInProgressEndsBeforeClosingSavingAndReverting) {
    auto& controller = ov::DocumentController::shared();
    struct Case {
        const char* name;
        std::function<void(TextDocument*)> command;
        std::optional<QString> answer; // the alert's button, when one is expected
        std::string fileAfter;
    };
    const std::vector<Case> cases = {
        {"quit review asks and saves",
         [&](TextDocument*) { controller.reviewUnsavedDocuments([](bool) {}); },
         QStringLiteral("Save"), "typed"},
        {"closing asks and saves", [&](TextDocument* d) { controller.closeDocument(d); },
         QStringLiteral("Save"), "typed"},
        {"save writes it", [](TextDocument* d) { d->saveDocument(); }, std::nullopt, "typed"},
        {"revert asks and drops it", [](TextDocument* d) { d->revertDocumentToSaved(); },
         QStringLiteral("Revert"), "old"},
    };
    for (const Case& c : cases) {
        // The case name makes each file distinct, so a document from an earlier case is not found
        // again.
        const fs::path path = file(std::string("typing-") + c.name + ".txt", "old");
        TextDocument* document = open(path);
        ASSERT_FALSE(document->isDocumentEdited());
        // Set directly, so the document does not count as edited until the command has the typing
        // committed through endEditing.
        document->typing = "typed";
        // The list of questions grows from case to case, so the difference counts those of this
        // command.
        const std::size_t askedBefore = m_dialogs->asked().size();
        if (c.answer)
            m_dialogs->answer(Answer::AlertAnswer{*c.answer});
        c.command(document);
        EXPECT_EQ(readFile(path), c.fileAfter) << c.name;
        EXPECT_TRUE(m_dialogs->unexpected().empty()) << c.name;
        EXPECT_EQ(m_dialogs->asked().size() - askedBefore, c.answer ? 1u : 0u) << c.name;
        // Closing and the quit review have removed the document already; saving and reverting
        // leave it open. It is unedited by now, so closing it asks nothing.
        if (ov::Document* open = controller.documentForPath(path))
            controller.closeDocument(open);
    }
}

TEST(ErrorPresentation, RewriteDecidesTextAndButtons) {
    auto dialogs = std::make_unique<ov::ScriptedDialogs>();
    ov::ScriptedDialogs* scripted = dialogs.get();
    ov::Dialogs::setShared(std::move(dialogs));
    int chosen = -1;
    // The rewrite stays installed until it is replaced and captures local variables by reference,
    // so it has to be taken out before the test returns.
    ov::setErrorRewrite([&](const ov::OVError& error) {
        ov::PresentableError presentable = ov::plainPresentableError(error);
        presentable.recoveryOptions = {QStringLiteral("OK"), QStringLiteral("Help")};
        presentable.recoveryAttempter = [&](int option) { chosen = option; };
        return presentable;
    });
    // Help is the second option, index 1, and that is what the recovery attempter receives.
    scripted->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("Help")});
    bool done = false;
    ov::OVError error("d", 1, "It broke.");
    error.setFailureReason("Because.");
    ov::presentError(error, nullptr, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(scripted->asked().back().informativeText, QStringLiteral("Because."));
    ov::setErrorRewrite({});
    ov::Dialogs::setShared(nullptr);
}

} // namespace
