/*
 * Tests how a component's payload files are shown and edited, from plain path functions up to a
 * pane in a document window. The first tests need no window: they check how a destination is split
 * and joined, and which row changes the model reports. The window tests share a fixture and a
 * rhythm: showPane() selects a component, a row or a drop edits it, endTurn() closes the undo
 * group, and settle() comes before the table is read again. Tests that count undo steps, or expect
 * source paths relative to the project, call save() first.
 */
#include "app/model/pkg_installer.h"
#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/payload_files_model.h"
#include "app/panes/component/pi_doc_component_file_list_view_controller.h"
#include "app/panes/component/pi_doc_component_file_table_cell_view.h"
#include "app/panes/component/pi_doc_component_files_table_view_controller.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/tests/component_test_support.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/model_reports.h"
#include "appkit/tests/screenshot.h"
#include "foundation/undo_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace cw {
namespace {

namespace fs = std::filesystem;
using test::fileDrag;
using Cell = PIDocComponentFileTableCellView;
using Table = PIDocComponentFilesTableViewController;

// The longest known folder that matches whole path components wins: "ComponentsOld" is not taken
// for "Components", so its split stops at "/Library/Audio/Plug-Ins". Paths under no other known
// folder fall to "/", where "/usr/local/bin" keeps its leading slash in the subpath but
// "//usr/local/bin" loses one of its two. An empty destination counts as the root.
TEST(PayloadDestination, SplitsIntoTheMostSpecificKnownFolderAndASubpath) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/", "/", ""},
        {"/Applications", "/Applications", ""},
        {"/Applications/Utilities", "/Applications/Utilities", ""},
        {"/Library/Fonts", "/Library", "Fonts"},
        {"/Library/PreferencePanes", "/Library", "PreferencePanes"},
        {"/Library/Audio/Plug-Ins/Components", "/Library/Audio/Plug-Ins/Components", ""},
        {"/Library/Audio/Plug-Ins/Components/Extra", "/Library/Audio/Plug-Ins/Components", "Extra"},
        {"/Library/Audio/Plug-Ins/ComponentsOld", "/Library/Audio/Plug-Ins", "ComponentsOld"},
        {"/usr/local/bin", "/", "/usr/local/bin"},
        {"//usr/local/bin", "/", "usr/local/bin"},
        {"Library/Extensions", "/", "Library/Extensions"},
        {"", "/", ""},
    };
    for (const auto& [destination, folder, subpath] : cases) {
        EXPECT_EQ(Cell::destinationFolder(destination), folder) << destination;
        EXPECT_EQ(Cell::destinationSubpath(destination), subpath) << destination;
    }
    // Pins the size of the folder list, so adding or removing a known folder fails here until the
    // number is changed too.
    EXPECT_EQ(Cell::destinationFolders().size(), 17U);
}

// The join adds a slash only where none exists and absorbs at most one from the front of the
// subpath. So "/Library" and "/Fonts/" give "/Library/Fonts/" with the trailing slash kept, and
// "//Tools" keeps its second slash. An empty subpath adds nothing to the folder.
TEST(PayloadDestination, JoinsAFolderAndASubpathWithOneSeparator) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/Library", "", "/Library"},
        {"/Library", "Fonts", "/Library/Fonts"},
        {"/Library", "/Fonts/", "/Library/Fonts/"},
        {"/Applications", "//Tools", "/Applications//Tools"},
        {"/", "", "/"},
        {"/", "usr/local/bin", "/usr/local/bin"},
        // What the split shows for such a destination joins back to it.
        {"/", "/usr/local/bin", "/usr/local/bin"},
    };
    for (const auto& [folder, subpath, destination] : cases) {
        EXPECT_EQ(Cell::joinedDestination(folder, subpath), destination)
            << folder << " + " << subpath;
    }
    // A row shows these so that joining them again stores them unchanged.
    for (const std::string destination :
         {"/", "/Library/Fonts", "/usr/local/bin", "/Applications"}) {
        // "/usr/local/bin" splits into "/" and "/usr/local/bin" and joins to the same text. The
        // round trip holds for destinations written like these four; by the tables above,
        // "//usr/local/bin" would come back with a single leading slash.
        EXPECT_EQ(Cell::joinedDestination(Cell::destinationFolder(destination),
                                          Cell::destinationSubpath(destination)),
                  destination)
            << destination;
    }
}

// What a new value of the shown component reports: only the rows that differ, by file uid.
TEST(PayloadFilesModel, ReportsOnlyTheRowsThatChanged) {
    // The component's own uid is the same in every case, so the model sees a new value of one
    // component and not another component. The source is derived from the file uid, which leaves
    // the destination as the only thing that can differ in a row.
    const auto component = [](const std::vector<std::pair<std::string, std::string>>& files) {
        PkgComponent value = test::makeComponent("A", {});
        for (const auto& [uid, destination] : files)
            value.files.emplace_back(uid, PkgFileReference(uid + ".txt"), destination);
        return value;
    };
    const PkgComponent start = component({{"a", "/"}, {"b", "/"}, {"c", "/"}, {"d", "/"}});
    struct Case {
        const char* what;
        PkgComponent next;
        std::string reported; // in order: +first-last, -first-last, ~row, reset
    };
    // Row numbers are those at the moment of each report. Inserting x, y and z gives +0-0 first
    // and then +3-4, because x already sits in front when y and z arrive. Removals run from the
    // end: keeping only b drops c and d as -2-3 and then a as -0-0, so the earlier row keeps its
    // number. Changes come after removals, which makes the changed row a row 0 in the last but one
    // case. A new order of kept files is not described as moves but as a reset.
    const std::vector<Case> cases = {
        {"equal", start, ""},
        {"one changed", component({{"a", "/"}, {"b", "/Library"}, {"c", "/"}, {"d", "/"}}), "~1"},
        {"appended", component({{"a", "/"}, {"b", "/"}, {"c", "/"}, {"d", "/"}, {"e", "/"}}),
         "+4-4"},
        {"inserted in two places",
         component(
             {{"x", "/"}, {"a", "/"}, {"b", "/"}, {"y", "/"}, {"z", "/"}, {"c", "/"}, {"d", "/"}}),
         "+0-0 +3-4"},
        {"removed in two runs", component({{"b", "/"}}), "-2-3 -0-0"},
        {"removed and changed", component({{"a", "/x"}, {"d", "/"}}), "-1-2 ~0"},
        {"reordered", component({{"b", "/"}, {"a", "/"}, {"c", "/"}, {"d", "/"}}), "reset"},
    };
    for (const Case& entry : cases) {
        // A fresh model is filled with the starting files before reports are recorded, so no case
        // depends on the one before it.
        PayloadFilesModel model;
        model.setComponent(start);
        EXPECT_EQ(ov::test::modelReports(model, [&] { model.setComponent(entry.next); }),
                  entry.reported)
            << entry.what;
        // The extra row is the add row that follows the files. This is an assertion that stops the
        // test, because the loop below dereferences the file of each row.
        ASSERT_EQ(model.rowCount(), static_cast<int>(entry.next.files.size()) + 1) << entry.what;
        for (std::size_t row = 0; row < entry.next.files.size(); ++row)
            EXPECT_EQ(*model.file(static_cast<int>(row)), entry.next.files[row]) << entry.what;
        // The add row has no file behind it, so callers of file() must expect null for it.
        EXPECT_EQ(model.file(model.addRow()), nullptr);
    }
    // Another component resets; none leaves the add row alone.
    PayloadFilesModel model;
    model.setComponent(start);
    model.setComponent(std::nullopt);
    EXPECT_EQ(model.rowCount(), 1);
}

// Gives each test a component A with three files and a component B with none, along with real
// files on disk. The document stays unsaved until a test calls save(), and one test depends on
// that.
class ComponentFileListTest : public test::DocumentWindowTest {
protected:
    void SetUp() override {
        DocumentWindowTest::SetUp();
        useScriptedDialogs();
        m_dir = scratchFolder();
        // Tool.app is made as a folder with a Contents folder inside, while the font and the text
        // file are plain files. The drop tests expect a different destination for each of the
        // three.
        fs::create_directories(m_dir / "project" / "Tool.app" / "Contents");
        std::ofstream(m_dir / "project" / "Font.ttf") << "x";
        std::ofstream(m_dir / "project" / "read me.txt") << "x";
        PkgComponent component = test::makeComponent("A", {});
        component.files.emplace_back("f1", PkgFileReference("Tool.app"), "/Applications");
        component.files.emplace_back("f2", PkgFileReference("Font.ttf"), "/Library/Fonts");
        // This entry has an absolute source and a destination under no known folder but the root,
        // so its row shows "/" in the pop-up and the whole path in the subpath field.
        component.files.emplace_back("f3", PkgFileReference("/usr/local/bin/tool"),
                                     "/usr/local/bin");
        m_document->installer().setComponents({component, test::makeComponent("B", {})});
    }

    // The project file is saved next to the sample files, so a file dropped from that folder can
    // be stored by its bare name.
    void save() {
        m_document->saveToFile(m_dir / "project" / "P.cratewright",
                               ov::Document::SaveOperation::saveAs);
        // Starts the tests from an empty undo stack: they compare undoCount() with 0 and undo back
        // to the state they began with.
        m_document->undoManager().removeAllActions();
    }

    PIDocComponentFileListViewController& showPane(const std::string& uid) {
        openWindow();
        auto& pane =
            static_cast<PIDocComponentFileListViewController&>(*m_window->fileListViewController());
        // The uid is set before the switch, so the pane already knows its component when it
        // appears. The refresh() afterwards covers a pane that was on screen before. Later changes
        // of componentUID in the tests are followed by a refresh() as well.
        pane.componentUID = uid;
        m_window->paneSwitcher().switchToFileList();
        pane.refresh();
        settle();
        return pane;
    }

    // Returns a copy, so a value taken before an edit can be compared with the model afterwards.
    // The lookup is dereferenced unchecked, so the uid must belong to an existing component.
    [[nodiscard]] PkgComponent stored(const std::string& uid = "A") const {
        return *m_document->installer().component(uid);
    }

    // The count includes the add row: component A with its three files gives 4.
    static int rowCount(const Table& table) { return table.model()->rowCount(); }

    // Ends the undo group of this turn of the event loop, as the application does.
    static void endTurn() { ov::UndoManager::endAutomaticGroups(); }

    fs::path m_dir;
};

TEST_F(ComponentFileListTest, ShowsOneRowPerFileThenTheAddRowStriped) {
    PIDocComponentFileListViewController& pane = showPane("A");
    Table& table = *pane.filesTableViewController();
    DropTableView& view = *table.filesTableView();
    ASSERT_EQ(rowCount(table), 4);
    for (int row = 0; row < 3; ++row) {
        ASSERT_NE(table.fileRow(row), nullptr);
        EXPECT_EQ(table.fileRow(row)->file()->uid, "f" + std::to_string(row + 1));
        EXPECT_EQ(view.rowHeight(row), Table::kFileRowHeight);
    }
    EXPECT_EQ(table.fileRow(3), nullptr);
    EXPECT_EQ(view.rowHeight(3), Table::kAddRowHeight);
    // Rows 0 and 2 share the stripe and row 1 has the window colour. The comparison allows 0.01
    // because QColor keeps its channels as integers and may not return the exact fraction.
    const QColor stripe = table.rowBackground(0);
    EXPECT_NEAR(stripe.redF(), Table::kLightStripeWhite, 0.01);
    EXPECT_EQ(table.rowBackground(2), stripe);
    EXPECT_EQ(table.rowBackground(1), view.palette().color(QPalette::Window));
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::NoSelection);
    // One row at a time has live controls (closed editors are deleted later).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChildren<Cell*>().size(), 2U); // the open editor and the hidden painter

    // The rows show name, source and the split destination.
    Cell& font = *table.fileRow(1);
    EXPECT_EQ(font.nameField()->text(), QStringLiteral("Font.ttf"));
    EXPECT_EQ(font.referenceControl()->text(), QStringLiteral("Font.ttf"));
    EXPECT_EQ(font.destPathPopup()->currentText(), QStringLiteral("/Library"));
    EXPECT_EQ(font.destSubpathField()->text(), QStringLiteral("Fonts"));

    m_window->resize(760, 420);
    settle();
    EXPECT_FALSE(
        ov::test::saveScreenshot(pane, QStringLiteral("component_payload_list")).isEmpty());

    // A uid that matches no component and no uid at all lead to the same table: just the add row,
    // now at row 0 with its own height.
    pane.componentUID = std::string("nobody");
    pane.refresh();
    EXPECT_EQ(rowCount(table), 1);
    EXPECT_EQ(view.rowHeight(0), Table::kAddRowHeight);
    pane.componentUID.reset();
    pane.refresh();
    EXPECT_EQ(rowCount(table), 1);
}

TEST_F(ComponentFileListTest, DropsAppendFilesAsOneUndoStep) {
    save();
    PIDocComponentFileListViewController& pane = showPane("A");
    Table& table = *pane.filesTableViewController();
    const PkgComponent before = stored();
    // The fixture creates no file "x", so the check accepts a dragged file without needing it to
    // exist.
    EXPECT_TRUE(table.validateDrop(*fileDrag({m_dir / "x"})));
    QMimeData text;
    // This drag carries a file uid under a custom type and no URLs. Both the check and the drop
    // itself must refuse it, since acceptDrop() can be called on its own.
    text.setData(QStringLiteral("cratewright.componentFile"), "f1");
    EXPECT_FALSE(table.validateDrop(text));
    EXPECT_FALSE(table.acceptDrop(text));

    ASSERT_TRUE(table.acceptDrop(
        *fileDrag({m_dir / "project" / "Tool.app", m_dir / "project" / "Font.ttf"})));
    // Closes the group that holds both dropped files, so the single undo() further down must take
    // both away.
    endTurn();
    PkgComponent after = stored();
    ASSERT_EQ(after.files.size(), 5U);
    // The source is stored as a bare name because the project was saved in the same folder. The
    // destination follows from the kind of file: the application goes to "/Applications" and the
    // font to "/Library/Fonts".
    EXPECT_EQ(after.files[3].source.path, "Tool.app");
    EXPECT_EQ(after.files[3].destination, "/Applications");
    EXPECT_EQ(after.files[4].source.path, "Font.ttf");
    EXPECT_EQ(after.files[4].destination, "/Library/Fonts");
    EXPECT_NE(after.files[3].uid, "f1"); // the same file again is another entry
    settle();
    EXPECT_EQ(rowCount(table), 6);

    m_document->undoManager().undo();
    EXPECT_EQ(stored(), before);
    settle();
    EXPECT_EQ(rowCount(table), 4);
    // The comparison covers the whole component, so redo must bring back the same file uids and
    // not make new ones.
    m_document->undoManager().redo();
    EXPECT_EQ(stored(), after);
}

// No save() here: without a project folder there is nothing to make the path relative to. The text
// file also shows the fallback destination "/" and a name with a space that survives the trip
// through a URL.
TEST_F(ComponentFileListTest, DropsIntoAnUnsavedProjectStoreAbsolutePaths) {
    PIDocComponentFileListViewController& pane = showPane("B");
    ASSERT_TRUE(pane.filesTableViewController()->acceptDrop(
        *fileDrag({m_dir / "project" / "read me.txt"})));
    ASSERT_EQ(stored("B").files.size(), 1U);
    EXPECT_EQ(stored("B").files[0].source.path, (m_dir / "project" / "read me.txt").string());
    EXPECT_EQ(stored("B").files[0].destination, "/");
}

// Undo brings back the whole component, an equal commit records nothing, and a row never loses
// its source.
TEST_F(ComponentFileListTest, RowEditsCommitWithUndoAndUnchangedValuesRecordNothing) {
    save();
    PIDocComponentFileListViewController& pane = showPane("A");
    Table& table = *pane.filesTableViewController();
    const PkgComponent before = stored();
    ov::UndoManager& undo = m_document->undoManager();

    // The same destination again: nothing recorded, the document stays unedited.
    table.fileRow(0)->destinationPathChanged();
    endTurn();
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_FALSE(m_document->isDocumentEdited());

    // Removing the source puts it back and records nothing.
    table.fileRow(0)->referenceControl()->removeFile();
    endTurn();
    EXPECT_EQ(table.fileRow(0)->referenceControl()->text(), QStringLiteral("Tool.app"));
    EXPECT_EQ(undo.undoCount(), 0U);

    // The pop-up still shows "/Library", so the typed "/Fonts/Extra" joins to
    // "/Library/Fonts/Extra" with its leading slash absorbed.
    Cell& row = *table.fileRow(1);
    row.destSubpathField()->setText(QStringLiteral("/Fonts/Extra"));
    row.destinationPathChanged();
    endTurn();
    EXPECT_EQ(stored().files[1].destination, "/Library/Fonts/Extra");
    EXPECT_TRUE(m_document->isDocumentEdited());

    // The subpath is typed without its leading slash, unlike the form the row displays. Joined
    // with "/" it gives "/usr/local/bin", the destination this file already has.
    table.fileRow(2)->destPathPopup()->setCurrentText(QStringLiteral("/"));
    table.fileRow(2)->destSubpathField()->setText(QStringLiteral("usr/local/bin"));
    table.fileRow(2)->destinationPathChanged();
    endTurn();
    EXPECT_EQ(stored().files[2].destination, "/usr/local/bin");

    table.fileRow(0)->deleteFile();
    endTurn();
    ASSERT_EQ(stored().files.size(), 2U);
    EXPECT_EQ(stored().files[0].uid, "f2");

    // One undo brings back the deleted first file at its old place, ahead of f2, and not at the
    // end of the list.
    undo.undo();
    EXPECT_EQ(stored().files.size(), 3U);
    EXPECT_EQ(stored().files[0].uid, "f1");
    undo.undo();
    undo.undo();
    EXPECT_EQ(stored(), before);
    // The row is fetched again after settle(), because the table has been refilled since the
    // earlier reference was taken.
    settle();
    EXPECT_EQ(table.fileRow(1)->destSubpathField()->text(), QStringLiteral("Fonts"));
}

// A click on a drawn row reaches the control under it, and ends the text edit under way in the
// row edited before, which is kept.
TEST_F(ComponentFileListTest, AClickOnAnotherRowCommitsTheEditAndReachesTheControlThere) {
    save();
    PIDocComponentFileListViewController& pane = showPane("A");
    Table& table = *pane.filesTableViewController();
    DropTableView& view = *table.filesTableView();
    m_window->resize(760, 520);
    settle();
    Cell* third = table.fileRow(2);
    ASSERT_NE(third, nullptr);
    // The point is measured while row 2 has live controls and is kept in viewport coordinates. It
    // therefore remains usable after fileRow(0) below makes another row the live one, when `third`
    // should no longer be used.
    const QPoint deleteButton =
        third->deleteButton()->mapTo(view.viewport(), third->deleteButton()->rect().center());

    Cell* first = table.fileRow(0);
    // The text is changed without calling destinationPathChanged(), so only the click that follows
    // can cause it to be stored.
    first->destSubpathField()->setFocus();
    first->destSubpathField()->setText(QStringLiteral("Tools"));
    const QPointF global = view.viewport()->mapToGlobal(QPointF(deleteButton));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(deleteButton), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The events go to the viewport and not to the button, because row 2 is merely drawn at this
    // moment. The press has to end the edit in row 0 and open row 2, and the release has to
    // complete the click on its delete button.
    QApplication::sendEvent(view.viewport(), &press);
    // Qt gives the buttons still held after the event, so a release of the left button names it as
    // the cause but reports none as pressed.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(deleteButton), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    endTurn();
    settle();
    const PkgComponent after = stored();
    // Both effects must have happened: f1 now has "/Applications" joined with "Tools", and f3 is
    // gone. Two files and the add row make three rows.
    ASSERT_EQ(after.files.size(), 2U);
    EXPECT_EQ(after.files[0].destination, "/Applications/Tools");
    EXPECT_EQ(after.files[1].uid, "f2");
    EXPECT_EQ(rowCount(table), 3);
}

} // namespace
} // namespace cw
