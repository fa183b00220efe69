/*
 * Checks drags over, into and out of the sidebar, first by calling the controller's validateDrop()
 * and acceptDrop() and at the end by sending Qt drag events to the table. A drag is validated over
 * a row, which yields the row it lands on or a refusal, and the landing row is then given to the
 * accepting call. The fixture lays out real files and packages on disk, because paths are stored
 * relative to the document's folder and packages are inspected by running tools. Results are read
 * from the installer's components, and undo must take a whole drop back in one step.
 */
#include "app/model/pkg_inspector.h"
#include "app/model/random_uid.h"
#include "app/shell/drag_pasteboard.h"
#include "app/shell/sidebar_model.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/screenshot.h"
#include "foundation/undo_manager.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <fstream>

namespace cw::test {
namespace {

namespace fs = std::filesystem;

// Builds MIME data with local file URLs, the form in which a file manager hands over files. The
// caller owns it and must keep it alive as long as an event points to it.
std::unique_ptr<QMimeData> urlData(const std::vector<fs::path>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const fs::path& path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
    data->setUrls(urls);
    return data;
}

// Works in a scratch folder with a "project" folder for the document and an "other" folder for a
// second one. SetUp() opens no window; a test calls openProject() when it needs one.
class SidebarDragAndDropTest : public DocumentWindowTest {
protected:
    void SetUp() override {
        DocumentWindowTest::SetUp();
        useScriptedDialogs();
        // Inspecting packages runs our xar.
        ::setenv("CRATEWRIGHT_TOOLS_DIR", CW_TOOLS_OUTPUT_DIR, 1);
        m_dir = scratchFolder();
        // The folders must exist before the files are written, as std::ofstream creates no
        // folders.
        fs::create_directories(m_dir / "project" / "payload");
        fs::create_directories(m_dir / "other");
        for (const char* name : {"payload/a1.txt", "payload/a2.txt", "payload/b1.txt",
                                 "payload/new.txt", "Broken.pkg"})
            std::ofstream(m_dir / "project" / name) << "x";
        // All these files hold a single "x". That makes Broken.pkg a package by name alone, which
        // inspection rejects.
        std::ofstream(m_dir / "other" / "x.txt") << "x";
    }
    void TearDown() override {
        // The base teardown runs while the tools variable is still set, in reverse order of
        // SetUp().
        DocumentWindowTest::TearDown();
        ::unsetenv("CRATEWRIGHT_TOOLS_DIR");
    }

    // A: a1, a2; B: b1; C installs a built package. Saved in <scratch>/project unless untitled.
    void openProject(bool saved = true) {
        PkgComponent a = makeComponent("A", {});
        a.files.emplace_back("a1", PkgFileReference("payload/a1.txt"), "/Applications");
        a.files.emplace_back("a2", PkgFileReference("payload/a2.txt"), "/Applications");
        PkgComponent b = makeComponent("B", {});
        b.files.emplace_back("b1", PkgFileReference("payload/b1.txt"), "/Library");
        PkgComponent c = makeComponent("C", {});
        // C is given a built package in place of files, which is what makes it refuse dropped
        // files. Its path is absolute, unlike the payload paths of A and B.
        c.builtPackageFile = PkgFileReference((m_dir / "project" / "Broken.pkg").string());
        m_document->installer().setComponents({a, b, c});
        if (saved)
            m_document->saveToFile(m_dir / "project" / "P.cratewright",
                                   ov::Document::SaveOperation::saveAs);
        // Leaves nothing to undo from the setup, so that a later undo() takes back the drop and
        // not the filling of the document.
        m_document->undoManager().removeAllActions();
        openWindow();
    }
    // A component package made by our pkgbuild.
    fs::path makeComponentPackage(const std::string& name) {
        // The root folder carries the package's name, so packages made in one test do not share a
        // payload.
        const fs::path root = m_dir / ("root-" + name);
        fs::create_directories(root / "usr" / "local" / "bin");
        std::ofstream(root / "usr" / "local" / "bin" / "tool") << "#!/bin/sh\n";
        const fs::path package = m_dir / (name + ".pkg");
        const auto result =
            PkgInspector::runTool(fs::path(CW_TOOLS_OUTPUT_DIR) / "pkgbuild",
                                  {"--root", root.string(), "--identifier", "com.example." + name,
                                   "--version", "1.2", package.string()});
        // The tool's own output is added to the failure message, as the exit status alone tells
        // little.
        EXPECT_EQ(result.exitStatus, 0) << result.output << result.errorOutput;
        return package;
    }
    // The drop, validated over `row` as the table would, then taken.
    bool drop(PIDocMainSidebarViewController& target, const QMimeData& data,
              const std::string& row) {
        // Validation may redirect the drop: over "file(A/a1)" it answers with the row of
        // "package(A)", and that row is the one passed to acceptDrop(). A refused drag never
        // reaches acceptDrop() and gives false. The drag is ended in between, so that the next one
        // is judged afresh.
        const std::optional<int> landing = target.validateDrop(data, rowOfIn(target, row));
        target.draggingEnded();
        const bool taken = landing && target.acceptDrop(data, *landing);
        settle();
        return taken;
    }
    // Finds a row by its text in the given sidebar, which may belong to another document's window.
    // The result is -1 when no row has that text.
    static int rowOfIn(const PIDocMainSidebarViewController& target, const std::string& row) {
        const std::vector<std::string> all = describe(target.listItems().items);
        const auto found = std::find(all.begin(), all.end(), row);
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }
    // What a drag of the row carries.
    std::unique_ptr<QMimeData> dragOf(const PIDocMainSidebarViewController& source,
                                      const std::string& row) {
        // pasteboardWriter() returns a plain pointer that the caller must own. It is null when
        // none of the rows can be dragged.
        return std::unique_ptr<QMimeData>(source.pasteboardWriter({rowOfIn(source, row)}));
    }
    [[nodiscard]] PkgComponent component(const std::string& uid) const {
        // Returns a copy, which keeps its values when a later undo changes the document. The uid
        // must exist, since the result is dereferenced unchecked.
        return *m_document->installer().component(uid);
    }
    void undo() {
        ov::UndoManager::endAutomaticGroups();
        m_document->undoManager().undo();
        settle();
    }

    // Scratch folder of the test. The project, the other project and the packages built here lie
    // inside it.
    fs::path m_dir;
};

TEST_F(SidebarDragAndDropTest, WhereADragLands) {
    openProject();
    const fs::path package = makeComponentPackage("Tool");
    const auto file = urlData({m_dir / "project" / "payload" / "new.txt"});
    const auto packages = urlData({package});
    // Plain text that happens to equal the uid of a file. It has neither URLs nor the component
    // file format, so it must be refused even over a component.
    QMimeData text;
    text.setText(QStringLiteral("a1"));
    // One drag and the row it should land on. The pointer in data is not owned by the case.
    struct Case {
        const QMimeData* data;
        std::string over;
        std::string landsOn; // empty: refused
    };
    const Case cases[] = {
        {file.get(), "file(A/a1)", "package(A)"},
        {file.get(), "package(B)", "package(B)"},
        {file.get(), "file(B/b1)", "package(B)"},
        // A component made of a built package takes no files.
        {file.get(), "package(C)", ""},
        {file.get(), "installer", ""},
        {file.get(), "Packages:", ""},
        {file.get(), "<outside>", ""},
        // Component packages alone go to the heading, wherever the pointer is.
        {packages.get(), "installer", "Packages:"},
        {packages.get(), "<outside>", "Packages:"},
        {packages.get(), "package(C)", "Packages:"},
        {dragOf(sidebar(), "file(A/a1)").release(), "package(B)", "package(B)"},
        {&text, "package(A)", ""},
    };
    for (const Case& c : cases) {
        const std::optional<int> landing = sidebar().validateDrop(*c.data, rowOf(c.over));
        // Without this the first case's verdict would hold for those after it, as the checks at
        // the end of this test show.
        sidebar().draggingEnded();
        EXPECT_EQ(landing ? rows()[static_cast<std::size_t>(*landing)] : std::string(), c.landsOn)
            << c.over;
    }
    // Entry 10, counted from zero, is the dragged file row, whose data was released from its
    // unique_ptr inside the table. The other entries point to objects owned by locals. The index
    // has to move along when a case is added before it.
    delete cases[10].data;

    // The first validation of a drag decides for the whole drag.
    EXPECT_EQ(sidebar().validateDrop(*file, rowOf("package(A)")), rowOf("package(A)"));
    // The drag began as a file drag, so packages are refused here although the same row takes them
    // once the drag has ended.
    EXPECT_EQ(sidebar().validateDrop(*packages, rowOf("installer")), std::nullopt);
    sidebar().draggingEnded();
    EXPECT_EQ(sidebar().validateDrop(*packages, rowOf("installer")), rowOf("Packages:"));
    sidebar().draggingEnded();
}

TEST_F(SidebarDragAndDropTest, DroppedFilesJoinTheComponentAsOneUndoStep) {
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "untitled");
        // A fresh document for each round, so the second starts again with two files in A and,
        // being unsaved, without a folder.
        m_document = std::make_unique<PIDocument>();
        openProject(saved);
        const fs::path added = m_dir / "project" / "payload" / "new.txt";
        // The pointer is over a file row, and the new file joins the component that row belongs
        // to.
        ASSERT_TRUE(drop(sidebar(), *urlData({added}), "file(A/a1)"));
        const PkgComponent a = component("A");
        // Two files from openProject() and the dropped one. The reference to the last file below
        // relies on this count.
        ASSERT_EQ(a.files.size(), 3U);
        const PkgComponentFile& file = a.files.back();
        EXPECT_TRUE(isWellFormedUID(file.uid));
        // Relative to the project's folder once it has one.
        EXPECT_EQ(file.source.path, saved ? "payload/new.txt" : added.string());
        EXPECT_EQ(file.destination, "/");
        // The new file's row is selected.
        EXPECT_EQ(selectedRows(), std::vector<std::string>{"file(A/" + file.uid + ")"});
        // A single undo takes A from three files back to two.
        undo();
        EXPECT_EQ(component("A").files.size(), 2U);
    }
}

TEST_F(SidebarDragAndDropTest, ADraggedFileRowIsCopiedWithANewUID) {
    openProject();
    // The dragged data carries the sidebar's own format and no URLs, so a drop can tell a
    // component's file from one dragged out of a file manager.
    const auto dragged = dragOf(sidebar(), "file(A/a1)");
    ASSERT_TRUE(dragged);
    EXPECT_TRUE(dragged->hasFormat(componentFileMimeType()));
    EXPECT_FALSE(dragged->hasUrls());
    // Only file rows can be dragged.
    EXPECT_EQ(sidebar().pasteboardWriter({rowOf("package(A)"), rowOf("installer")}), nullptr);

    ASSERT_TRUE(drop(sidebar(), *dragged, "package(B)"));
    const PkgComponent b = component("B");
    ASSERT_EQ(b.files.size(), 2U);
    const PkgComponentFile& copy = b.files.back();
    // Files are looked up and listed by uid, so a copy that kept "a1" could not be told from its
    // original.
    EXPECT_NE(copy.uid, "a1");
    EXPECT_TRUE(isWellFormedUID(copy.uid));
    // Source and target are in the same document, so the relative path still fits and is kept as
    // it was.
    EXPECT_EQ(copy.source.path, "payload/a1.txt");
    EXPECT_EQ(copy.source.url(), m_dir / "project" / "payload" / "a1.txt");
    // The copy keeps the destination of its original, whereas a file dropped from disk starts with
    // "/".
    EXPECT_EQ(copy.destination, "/Applications");
    // The original stays; both rows can be told apart.
    EXPECT_EQ(component("A").files.size(), 2U);
    EXPECT_GE(rowOf("file(B/" + copy.uid + ")"), 0);
    undo();
    EXPECT_EQ(component("B").files.size(), 1U);
}

TEST_F(SidebarDragAndDropTest, ARelativePathFromAnotherProjectNamesTheSameFile) {
    openProject();
    // One drag serves both rounds below. Its path, "payload/a1.txt", is relative to a project
    // folder that neither receiving document has.
    const auto dragged = dragOf(sidebar(), "file(A/a1)");

    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved elsewhere" : "untitled");
        auto other = std::make_unique<PIDocument>();
        other->installer().setComponents({makeComponent("X", {})});
        // Saving into "other" gives the second document a folder of its own, while in the other
        // round it has none and stays untitled.
        if (saved)
            other->saveToFile(m_dir / "other" / "Q.cratewright",
                              ov::Document::SaveOperation::saveAs);
        other->showWindows();
        auto* window = static_cast<PIDocWindowController*>(other->window());
        settle();
        ASSERT_TRUE(drop(*window->mainSidebarViewController(), *dragged, "package(X)"));
        const PkgComponentFile file = other->installer().component("X")->files.at(0);
        // From <scratch>/other the path goes up one level and down into "project", which gives
        // "../project/payload/a1.txt". An untitled document has no folder to start from, so it
        // stores the absolute path.
        EXPECT_EQ(file.source.path, saved ? std::string("../project/payload/a1.txt")
                                          : (m_dir / "project" / "payload" / "a1.txt").string());
        // Both spellings have to resolve to the same file on disk. Keeping "payload/a1.txt"
        // unchanged would point into the wrong folder.
        EXPECT_EQ(file.source.url(), m_dir / "project" / "payload" / "a1.txt");
        // Closes this round's document and lets pending events run before the next one opens.
        other.reset();
        settle();
    }
}

TEST_F(SidebarDragAndDropTest, PackagesBecomeComponents) {
    openProject();
    const fs::path tool = makeComponentPackage("Tool");
    const fs::path broken = m_dir / "project" / "Broken.pkg";

    // On the heading: each package that inspects is a component; the rest is skipped.
    ASSERT_TRUE(sidebar().acceptDrop(*urlData({tool, broken}), rowOf("Packages:")));
    settle();
    std::vector<PkgComponent> components = m_document->installer().components();
    // Three components from openProject() plus one for Tool.pkg. Broken.pkg adds none, and it does
    // not make the drop fail either.
    ASSERT_EQ(components.size(), 4U);
    // Refers into the local vector, so it must not be used after components is assigned again
    // further down.
    const PkgComponent& made = components.back();
    EXPECT_EQ(made.name, "Tool");
    EXPECT_EQ(made.identifier, "com.example.Tool");
    EXPECT_EQ(made.version, "1.2");
    EXPECT_TRUE(made.files.empty());
    // Tool.pkg lies beside the project folder, and its path is stored in absolute form.
    EXPECT_EQ(made.builtPackageFile->path, tool.string());
    EXPECT_TRUE(isWellFormedUID(made.uid));
    undo();
    EXPECT_EQ(m_document->installer().components().size(), 3U);

    // On a component: the package is a component, a file that is no package joins the payload,
    // and the whole drop is one undo step.
    const fs::path notes = m_dir / "project" / "payload" / "new.txt";
    ASSERT_TRUE(drop(sidebar(), *urlData({tool, broken, notes}), "package(B)"));
    components = m_document->installer().components();
    // Again three plus one: Tool.pkg becomes a component of its own and is not added to B, though
    // B's row was the target.
    ASSERT_EQ(components.size(), 4U);
    EXPECT_EQ(components.back().name, "Tool");
    const PkgComponent b = component("B");
    ASSERT_EQ(b.files.size(), 3U);
    // The dropped files follow b1 in the order of the URLs. Broken.pkg lies directly in the
    // project folder, so its relative path is the bare file name.
    EXPECT_EQ(b.files[1].source.path, "Broken.pkg");
    EXPECT_EQ(b.files[2].source.path, "payload/new.txt");
    // The drop changed both the list of components and the files of B. One undo has to reverse the
    // two together, back to three components and one file.
    undo();
    EXPECT_EQ(m_document->installer().components().size(), 3U);
    EXPECT_EQ(component("B").files.size(), 1U);
}

TEST_F(SidebarDragAndDropTest, TheTableDeliversDragEvents) {
    openProject();
    QAbstractItemView* table = sidebar().itemsTableView();
    // Item views receive drag events on their viewport, and visualRect() answers in the viewport's
    // coordinates. Sent to the table itself, the positions would not match.
    QWidget* viewport = table->viewport();
    const auto data = urlData({m_dir / "project" / "payload" / "new.txt"});
    // The pointer is over the file b1, so the row expected to be marked is its component,
    // package(B).
    const QPointF over = table->visualRect(table->model()->index(rowOf("file(B/b1)"), 0)).center();

    // Qt drag events keep a plain pointer to the MIME data, which is why data lives to the end of
    // the test.
    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(over.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(move.isAccepted());
    // A file dragged in is offered as a copy, so the source is not asked to give it up.
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    // The landing row is marked while the drag is over it.
    EXPECT_TRUE(
        table->model()->index(rowOf("package(B)"), 0).data(SidebarModel::DropTargetRole).toBool());
    // Taken before the drop, while the landing row is still marked.
    ov::test::saveScreenshot(sidebar(), QStringLiteral("sidebar-drop-target"));
    QDropEvent dropEvent(over, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &dropEvent);
    settle();
    EXPECT_TRUE(dropEvent.isAccepted());
    // b1 and the dropped file. The drop must also clear the mark on the row, as checked next.
    EXPECT_EQ(component("B").files.size(), 2U);
    EXPECT_FALSE(
        table->model()->index(rowOf("package(B)"), 0).data(SidebarModel::DropTargetRole).toBool());

    // Over a row that refuses, the move is refused.
    const QPointF refused =
        table->visualRect(table->model()->index(rowOf("package(C)"), 0)).center();
    QDragMoveEvent refusedMove(refused.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton,
                               Qt::NoModifier);
    // The drop ended the first drag, so a new enter event has to come before the next move. The
    // enter object from above is reused, and the move then goes to the row of C.
    QCoreApplication::sendEvent(viewport, &enter);
    QCoreApplication::sendEvent(viewport, &refusedMove);
    EXPECT_FALSE(refusedMove.isAccepted());
    // Leaving ends this second drag without a drop, so the test does not finish in the middle of
    // one.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
}

} // namespace
} // namespace cw::test
