/*
 * Checks how project documents are created, opened, saved, copied and refused, with real files in
 * a temporary folder. Most tests copy the bundled example, open it through the shared document
 * controller, change or save it, and then compare the model in memory with the file on disk. A
 * recurring question is whether the relative file references still name existing files after the
 * document has moved. Save panels and alerts are answered from a script, so an answer has to be
 * queued before the call that asks for it. The controller and the dialogs are shared by the
 * process, which is why the fixture sets them up and clears them around each test.
 */
#include "app/document/pi_document.h"
#include "app/shell/project_commands.h"
#include "appkit/document_controller.h"
#include "appkit/tests/scripted_dialogs.h"
#include "tool/tests/tool_test_support.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace cw {
namespace {

namespace fs = std::filesystem;
using tool_testing::readFile;
using tool_testing::TempDir;
using tool_testing::writeFile;

// The tests read and copy from this folder and do their writing in the temporary one, so the
// bundled example stays as it is.
const fs::path kExample = fs::path(CW_SOURCE_DIR) / "examples" / "Hello";

// A copy of the bundled example in `folder`; returns its project file.
fs::path copyExample(const fs::path& folder) {
    // With the destination already there, fs::copy puts the contents of the example straight into
    // it and adds no "Hello" level in between. The returned path depends on that.
    fs::create_directories(folder);
    fs::copy(kExample, folder, fs::copy_options::recursive);
    return folder / "Hello.cratewright";
}

// The paths of the installer's relative references, in visiting order.
std::vector<std::string> relativePaths(PkgInstaller& installer) {
    // Holds copies of the strings, so a list taken before a save can be compared with one taken
    // after it. References without a path and absolute ones are left out, as a move does not have
    // to rewrite them.
    std::vector<std::string> paths;
    installer.forEachFileReference([&](PkgFileReference& reference) {
        if (reference.path && !reference.isAbsolute())
            paths.push_back(*reference.path);
    });
    return paths;
}

// Whether every reference of the installer names an existing file.
bool allReferencesExist(PkgInstaller& installer) {
    // A reference without a path counts as fine, and so does an installer with no references at
    // all.
    bool all = true;
    installer.forEachFileReference([&](PkgFileReference& reference) {
        if (reference.path && !reference.fileExists())
            all = false;
    });
    return all;
}

class PIDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& controller = ov::DocumentController::shared();
        // The controller outlives a single test, so the type is registered once and found by its
        // extension from then on.
        if (!controller.typeForPath("x.cratewright"))
            registerProjectDocumentType(controller);
        auto dialogs = std::make_unique<ov::ScriptedDialogs>();
        // The plain pointer has to be taken before the move, which leaves `dialogs` empty.
        m_dialogs = dialogs.get();
        ov::Dialogs::setShared(std::move(dialogs));
    }
    void TearDown() override {
        // Documents are closed while the scripted dialogs are still in place, so a question asked
        // on closing would reach them and not a real dialog.
        for (ov::Document* document : ov::DocumentController::shared().documents())
            document->close();
        // Objects passed to deleteLater() wait for an event loop, and none runs between the tests.
        // Sending these events here deletes them before the next test begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ov::Dialogs::setShared(nullptr);
    }

    // The cast relies on the registered project type producing PIDocument objects, so it is meant
    // for project files only.
    static PIDocument* open(const fs::path& path) {
        return static_cast<PIDocument*>(ov::DocumentController::shared().openDocument(path));
    }

    TempDir m_dir;
    // Not owned: it is valid from SetUp() until TearDown() replaces the shared dialogs.
    ov::ScriptedDialogs* m_dialogs = nullptr;
};

TEST_F(PIDocumentTest, NewDocumentHoldsOnePackage) {
    PIDocument document;
    const auto& components = document.installer().components();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].name, "Package");
    EXPECT_TRUE(components[0].selectedByDefault);
    EXPECT_EQ(components[0].requireAfterInstall, AfterInstallBehavior::none);
    EXPECT_EQ(components[0].uid.size(), 10u);
    EXPECT_TRUE(std::all_of(components[0].uid.begin(), components[0].uid.end(),
                            [](char c) { return c >= 'a' && c <= 'z'; }));
    EXPECT_FALSE(document.documentFolderURL());
    // The temporary document lives until the end of this statement, so its uid can still be read
    // while the two are compared.
    EXPECT_NE(PIDocument().installer().components()[0].uid, components[0].uid);
}

TEST_F(PIDocumentTest, SavingTheExampleRewritesItByteForByte) {
    const fs::path project = copyExample(m_dir / "a");
    const std::string original = readFile(project);
    PIDocument* document = open(project);
    renameInstaller(*document, "Hello, renamed");
    // Closes the undo group of the rename, so that undo() below has one finished step to take
    // back.
    ov::UndoManager::endAutomaticGroups();
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager().undo();
    document->saveDocument();
    // The save goes through the model, so equal bytes mean that reading, renaming, undoing and
    // writing lost or reordered nothing.
    EXPECT_EQ(readFile(project), original);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->documentFolderURL(), m_dir / "a");

    // The file starts with "installer" and holds the version as a number.
    nlohmann::json written = nlohmann::json::parse(readFile(project));
    // Comparing with 1 fails for the text "1", so this pins the type as well. The order of the
    // keys cannot be seen here, because nlohmann::json sorts them; the comparison of bytes above
    // covers it.
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written["version"], 1);
}

TEST_F(PIDocumentTest, SaveAsIntoAnotherFolderKeepsNamingTheSameFiles) {
    const fs::path project = copyExample(m_dir / "a");
    PIDocument* document = open(project);
    ASSERT_TRUE(allReferencesExist(document->installer()));
    fs::create_directories(m_dir / "b" / "deeper");
    const fs::path moved = m_dir / "b" / "deeper" / "Moved.cratewright";

    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{QString::fromStdString(moved.string())});
    bool saved = false;
    // The callback writes to a local variable that is read right after, so it has to run before
    // saveDocumentAs() returns.
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    ASSERT_TRUE(saved);
    EXPECT_EQ(document->filePath(), moved);
    EXPECT_EQ(document->saveURL(), moved);
    EXPECT_EQ(document->documentFolderURL(), m_dir / "b" / "deeper");
    const std::vector<std::string> paths = relativePaths(document->installer());
    // all_of() is true for an empty list, and paths.front() in the message needs an element, so an
    // empty list stops the test here.
    ASSERT_FALSE(paths.empty());
    // From b/deeper it takes two steps up to reach the common folder and then one down into a, so
    // a file x of the example becomes ../../a/x.
    EXPECT_TRUE(std::all_of(paths.begin(), paths.end(), [](const std::string& path) {
        return path.starts_with("../../a/");
    })) << paths.front();
    EXPECT_TRUE(allReferencesExist(document->installer()));

    // The tool builds the saved copy: every file is found from its new folder.
    tool_testing::ToolHome home(m_dir / "home");
    // The tool runs in the temporary root, not beside the project, so references resolved from the
    // working directory instead of the project's folder would not be found.
    const ov::ProcessResult built = tool_testing::runTool(
        home,
        {"build", moved.string(), (m_dir / "Hello.pkg").string(), "-skipSigningAndNotarization"},
        m_dir.path());
    EXPECT_EQ(built.status, 0) << built.stdoutText << built.stderrText;
    EXPECT_TRUE(fs::exists(m_dir / "Hello.pkg"));
}

TEST_F(PIDocumentTest, SaveToWritesAMovedCopyAndLeavesTheDocumentAlone) {
    const fs::path project = copyExample(m_dir / "a");
    PIDocument* document = open(project);
    const std::vector<std::string> before = relativePaths(document->installer());
    fs::create_directories(m_dir / "copies");
    const fs::path copy = m_dir / "copies" / "Copy.cratewright";

    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{QString::fromStdString(copy.string())});
    document->saveDocumentTo();
    EXPECT_EQ(document->filePath(), project);
    EXPECT_EQ(document->documentFolderURL(), m_dir / "a");
    EXPECT_EQ(relativePaths(document->installer()), before);
    EXPECT_TRUE(allReferencesExist(document->installer()));

    // Reads the copy afresh from disk, so its references are resolved from the folder "copies".
    // Finding all files shows that the paths were rewritten in the copy while the open document
    // kept its own.
    std::unique_ptr<PkgInstaller> written = PkgInstaller::read(copy);
    EXPECT_TRUE(allReferencesExist(*written));
    EXPECT_EQ(written->uid(), document->installer().uid());
}

TEST_F(PIDocumentTest, AFailedWriteChangesNothing) {
    const fs::path project = copyExample(m_dir / "a");
    const std::string original = readFile(project);
    PIDocument* document = open(project);
    renameInstaller(*document, "Edited");
    ov::UndoManager::endAutomaticGroups();
    // Both the text and the paths are kept, to show that a save which rewrites references for a
    // new folder takes that back when the write fails.
    const std::string modelBefore = document->installer().documentText();
    const std::vector<std::string> pathsBefore = relativePaths(document->installer());

    // A destination whose folder is a file cannot be written, whoever runs the test.
    writeFile(m_dir / "not-a-folder", "x");
    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{
        QString::fromStdString((m_dir / "not-a-folder" / "X.cratewright").string())});
    // The second answer is for the alert that reports the failure; the first one is used up by the
    // save panel.
    m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
    // Starts as true, so the false expected below can only come from the callback.
    bool saved = true;
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->filePath(), project);
    EXPECT_EQ(document->installer().documentText(), modelBefore);
    EXPECT_EQ(relativePaths(document->installer()), pathsBefore);
    EXPECT_TRUE(allReferencesExist(document->installer()));
    EXPECT_EQ(readFile(project), original);
    // The message names the document by its file, "Hello", and not by the new installer name
    // "Edited".
    EXPECT_EQ(m_dialogs->asked().back().text,
              QStringLiteral("The document \u201CHello\u201D could not be saved as "
                             "\u201CX.cratewright\u201D."));

    // A folder without write permission (when the permission is enforced for this user).
    const fs::path locked = m_dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Tries the permission out by creating a file. A user such as root may write regardless, and
    // then the check is skipped because the save would succeed.
    if (!std::ofstream(locked / "probe")) {
        m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{
            QString::fromStdString((locked / "Y.cratewright").string())});
        m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
        document->saveDocumentAs();
        EXPECT_EQ(document->installer().documentText(), modelBefore);
        // No partly written or temporary file may stay behind in the folder.
        EXPECT_TRUE(fs::is_empty(locked));
    }
    // Gives the folder its write permission back, so that it can be removed with the rest of the
    // temporary folder.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(PIDocumentTest, BadDocumentsOpenNothingAndNameTheFile) {
    struct Case {
        const char* name;
        const char* contents;
    };
    // Three ways to be refused: contents that do not parse, a version number higher than the 1
    // that is written, and a file name of another type.
    for (const Case& bad : {Case{"Broken.cratewright", "{ not json"},
                            Case{"Future.cratewright", R"({"installer": {}, "version": 99})"},
                            Case{"Wrong.txt", "{}"}}) {
        const fs::path path = m_dir / bad.name;
        writeFile(path, bad.contents);
        m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
        EXPECT_EQ(ov::DocumentController::shared().openDocumentPresentingErrors(path), nullptr);
        EXPECT_TRUE(ov::DocumentController::shared().documents().empty());
        EXPECT_TRUE(m_dialogs->asked().back().text.contains(QString::fromUtf8(bad.name)))
            << m_dialogs->asked().back().text.toStdString();
        EXPECT_EQ(readFile(path), bad.contents);
    }
    // Every queued answer was used, so each of the bad files raised exactly one alert.
    EXPECT_EQ(m_dialogs->answersLeft(), 0u);
}

TEST_F(PIDocumentTest, FolderFormReadsAndWritesPackageInside) {
    const fs::path folder = m_dir / "Hello.cratewright";
    fs::create_directories(folder);
    fs::copy(kExample / "payload", folder / "payload", fs::copy_options::recursive);
    fs::copy(kExample / "resources", folder / "resources", fs::copy_options::recursive);
    fs::copy(kExample / "scripts", folder / "scripts", fs::copy_options::recursive);
    // In the folder form the folder carries the project's extension, and the project file inside
    // it is called "Package" without one.
    fs::copy_file(kExample / "Hello.cratewright", folder / "Package");
    const std::string original = readFile(folder / "Package");

    PIDocument* document = open(folder);
    // References count from the folder itself here, not from the folder that contains it as with a
    // plain project file.
    EXPECT_EQ(document->documentFolderURL(), folder);
    EXPECT_TRUE(allReferencesExist(document->installer()));
    document->saveDocument();
    // Saving has to write to the file inside; replacing the whole folder by one file would lose
    // the payload, resources and scripts.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(readFile(folder / "Package"), original);
    EXPECT_TRUE(allReferencesExist(document->installer()));
}

TEST_F(PIDocumentTest, WindowShowsNameAndEditedMark) {
    const fs::path project = copyExample(m_dir / "a");
    PIDocument* document = open(project);
    QWidget* window = document->window();
    ASSERT_NE(window, nullptr);
    // Qt shows an asterisk in place of [*] while the window is marked as modified. windowTitle()
    // returns the text with the placeholder, so the mark itself is read from isWindowModified().
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Hello[*]"));
    EXPECT_FALSE(window->isWindowModified());
    renameInstaller(*document, "Hello 2");
    ov::UndoManager::endAutomaticGroups();
    EXPECT_TRUE(window->isWindowModified());
    // Normalising turns a path such as out/bin/../screenshots into out/screenshots, so the folder
    // beside the output folder is used.
    const QString screenshot = QString::fromStdString(
        (fs::path(CW_BIN_OUTPUT_DIR) / ".." / "screenshots" / "project-window.png")
            .lexically_normal()
            .string());
    // QPixmap::save() does not create folders and would return false if this one were absent.
    fs::create_directories(fs::path(screenshot.toStdString()).parent_path());
    EXPECT_TRUE(window->grab().save(screenshot));
}

} // namespace
} // namespace cw
