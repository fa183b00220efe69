/*
 * Checks that the sidebar's rows follow the installer's components, that the selection survives
 * edits, and that the selected row decides which pane is in front. Tests change the installer
 * directly, or through the document's editor where undo matters, call settle() so that the window
 * catches up, and then compare row names, heights, selection and pane. Rows are addressed by names
 * such as "file(A/a1)", which rowOf() turns into the current position, so look them up again after
 * an edit. Several tests also record the model's change reports, because a full reset would show
 * the right rows while losing selection and heights. Components are identified by uid, not by
 * position.
 */
#include "app/build/build_process.h"
#include "app/document/component_pane.h"
#include "app/document/named_image.h"
#include "app/shell/sidebar_model.h"
#include "app/shell/sidebar_row_delegate.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/colors.h"
#include "appkit/ovc_table_view.h"
#include "appkit/tests/model_reports.h"
#include "appkit/tests/screenshot.h"
#include "foundation/undo_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace cw::test {
namespace {

using Slot = PIDocMainContainerViewController::Slot;

// Components A (two files) and B (a built package).
void useTwoComponents(PkgInstaller& installer) {
    // A built package shows its own row alone: it has no files and yet gets no "noFiles" row.
    PkgComponent built = makeComponent("B", {});
    built.builtPackageFile = PkgFileReference("B.pkg");
    installer.setComponents({makeComponent("A", {"a1", "a2"}), built});
}

// Counted from 0, A's rows are 5 to 7, the gap is 8 and package(B) is 9. A gap stands between
// components but not after the last one, where the Appearance heading follows directly.
const std::vector<std::string> kTwoComponentRows = {
    "Installer:",   "installer",  "script",  "choices",    "Packages:",   "package(A)",
    "file(A/a1)",   "file(A/a2)", "gap",     "package(B)", "Appearance:", "window",
    "introduction", "readme",     "license", "summary"};

class SidebarTest : public DocumentWindowTest {
protected:
    // Giving the session a build process is enough to bring up the build rows; settle() lets the
    // sidebar add them before a test reads it.
    void startBuild() {
        m_window->buildSession().setBuildProcess(
            BuildProcess::make(m_document->installer(), "/tmp/x.pkg"));
        settle();
    }
    [[nodiscard]] PIDocViewController* front() const {
        return m_window->mainContainerViewController()->selectedPane();
    }
};

TEST_F(SidebarTest, RowsFollowTheComponentsAndABuildAddsTwoRowsAtTheTop) {
    useTwoComponents(m_document->installer());
    openWindow();
    EXPECT_EQ(rows(), kTwoComponentRows);
    // The window opens on the installer row.
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"installer"});

    select("file(A/a2)");
    startBuild();
    std::vector<std::string> withBuild = {"buildLog", "gap"};
    // The build rows go in front, so the others move down by two: file(A/a2) goes from row 7 to
    // row 9, and the selection has to move with it.
    withBuild.insert(withBuild.end(), kTwoComponentRows.begin(), kTwoComponentRows.end());
    EXPECT_EQ(rows(), withBuild);
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"file(A/a2)"});
    // Row 0 is the build log at normal height, and row 1 is the narrow gap below it.
    EXPECT_EQ(sidebar().itemsTableView()->rowHeight(0), 26);
    EXPECT_EQ(sidebar().itemsTableView()->rowHeight(1), 8);
}

TEST_F(SidebarTest, RowHeightsAndACompononentWithoutFiles) {
    m_document->installer().setComponents({makeComponent("A", {})});
    openWindow();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Installer:", "installer", "script", "choices",
                                                "Packages:", "package(A)", "noFiles(A)",
                                                "Appearance:", "window", "introduction", "readme",
                                                "license", "summary"}));
    // One height per row, in the order listed above: headings and the "noFiles" row are 28, the
    // installer row is 40 and the other rows are 26. A row added to the list needs an entry here
    // too.
    const std::vector<int> heights = {28, 40, 26, 26, 28, 26, 28, 28, 26, 26, 26, 26, 26};
    for (std::size_t row = 0; row < heights.size(); ++row)
        EXPECT_EQ(sidebar().itemsTableView()->rowHeight(static_cast<int>(row)), heights[row])
            << "row " << row << ": " << rows()[row];
}

// The rows follow an edit as rows that change, come or go, never as a new list: the selection
// and the heights of the other rows stay.
TEST_F(SidebarTest, EditsReachOnlyTheirRows) {
    useTwoComponents(m_document->installer());
    openWindow();
    select("file(A/a2)");
    PkgInstaller& installer = m_document->installer();
    // Looks the rows up when it is called, so after an edit it gives the positions the new rows
    // ended up in.
    const auto range = [this](const std::string& first, const std::string& last) {
        return std::to_string(rowOf(first)) + "-" + std::to_string(rowOf(last));
    };
    // settle() runs inside the recorded call; updates that arrive later than the edit itself would
    // otherwise be missed. In the result "~" marks changed rows, "+" inserted and "-" removed
    // ones.
    const auto reports = [&](const std::function<void()>& edit) {
        return ov::test::modelReports(sidebar().model(), [&] {
            edit();
            settle();
        });
    };

    PkgComponent a = *installer.component("A");
    // The uid stays a1, so this is the same row with a new name. It must be reported as a change,
    // not as a removal and an insertion.
    a.files[0].source = PkgFileReference("/elsewhere/renamed.txt");
    EXPECT_EQ(reports([&] { installer.update(a); }), "~" + std::to_string(rowOf("file(A/a1)")));
    EXPECT_EQ(sidebar().model().index(rowOf("file(A/a1)")).data().toString(),
              QStringLiteral("renamed.txt"));

    a.files.emplace_back("a3", PkgFileReference("/elsewhere/a3.txt"), "/");
    std::string reported = reports([&] { installer.update(a); });
    // The new file lands on row 8, where the gap was, so the report is "+8-8".
    EXPECT_EQ(reported, "+" + range("file(A/a3)", "file(A/a3)"));
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"file(A/a2)"});

    // A component added between the two: its rows and its spacer arrive, the others stay.
    std::vector<PkgComponent> components = installer.components();
    components.insert(components.begin() + 1, makeComponent("C", {"c1"}));
    reported = reports([&] { installer.setComponents(components); });
    // With A's three files the first gap is row 9, so the gap, package(C) and its file arrive as
    // "+9-11". B's rows move down without being reported.
    EXPECT_EQ(reported, "+" + range("gap", "file(C/c1)")) << testing::PrintToString(rows());
    // A's rows and its spacer leave.
    components.erase(components.begin());
    reported = reports([&] { installer.setComponents(components); });
    // Rows 5 to 9 are package(A), its three files and the gap after them.
    EXPECT_EQ(reported, "-5-9") << testing::PrintToString(rows());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Installer:", "installer", "script", "choices",
                                                "Packages:", "package(C)", "file(C/c1)", "gap",
                                                "package(B)", "Appearance:", "window",
                                                "introduction", "readme", "license", "summary"}));
    // Heights belong to the rows and must move with them when rows above are removed.
    EXPECT_EQ(sidebar().itemsTableView()->rowHeight(rowOf("gap")), 8);
    EXPECT_EQ(sidebar().itemsTableView()->rowHeight(rowOf("Appearance:")), 28);
}

// An edit of one component's files, undo included, reaches the sidebar as that component's rows
// alone; the rows, the selection and the heights are then those a refresh of every row gives.
TEST_F(SidebarTest, AnEditOfOneComponentsFilesReportsOnlyItsRows) {
    m_document->installer().setComponents({makeComponent("A", {"a1", "a2", "a3"}),
                                           makeComponent("B", {"b1"}), makeComponent("C", {"c1"})});
    openWindow();
    PkgInstaller& installer = m_document->installer();
    // Goes through the document's editor, not the installer, so that the edit can be undone. The
    // list is copied, extended and handed over whole, and the sidebar has to work out that a
    // single row was added.
    const auto addFile = [&](const std::string& component, const std::string& uid) {
        std::vector<PkgComponentFile> files = installer.component(component)->files;
        files.emplace_back(uid, PkgFileReference(uid + ".txt"), "/Applications");
        m_document->editor().replaceFiles(component, std::move(files), "Add");
    };
    // The steps build on each other, so their order matters. Adding a4 puts it on row 9, after a3.
    // Removing a2 then takes row 7 and moves B's file back to row 11. As B has no other file, that
    // row turns into "noFiles(B)", which is a change and not a removal.
    const struct {
        std::string step;
        std::string selectFirst; // empty: the selection stays
        std::function<void()> edit;
        std::string reported; // rows of the rows after the edit, or before for removed ones
        std::vector<std::string> selected;
    } cases[] = {
        {"add a file", "file(A/a2)", [&] { addFile("A", "a4"); }, "+9-9", {"file(A/a2)"}},
        {"remove the selected file",
         "",
         [&] { sidebar().removeItem("a2"); },
         "-7-7",
         {"file(A/a1)"}},
        {"remove the last file",
         "file(B/b1)",
         [&] { sidebar().removeItem("b1"); },
         "~11",
         {"noFiles(B)"}},
        {"undo", "", [&] { m_document->undoManager().undo(); }, "~11", {}},
        {"redo", "file(C/c1)", [&] { m_document->undoManager().redo(); }, "~11", {"file(C/c1)"}},
    };
    for (const auto& test : cases) {
        if (!test.selectFirst.empty())
            select(test.selectFirst);
        // The selection is made before recording starts, so the report covers the edit alone.
        const std::string reported = ov::test::modelReports(sidebar().model(), [&] {
            test.edit();
            settle();
        });
        // Each edit is its own undo step, as after a turn of the application's event loop.
        ov::UndoManager::endAutomaticGroups();
        EXPECT_EQ(reported, test.reported) << test.step;
        EXPECT_EQ(selectedRows(), test.selected) << test.step;
        // Updating a few rows must end in the same list as building it from scratch; comparing
        // after each step shows which edit made them drift apart.
        EXPECT_EQ(sidebar().listItems().items, sidebar::makeListItems(installer, false).items)
            << test.step;
        // The table keeps heights by row, so an insertion or removal that failed to move them
        // would show up here.
        for (int row = 0; row < static_cast<int>(rows().size()); ++row)
            EXPECT_EQ(sidebar().itemsTableView()->rowHeight(row),
                      sidebar::rowHeight(*sidebar().model().item(row)))
                << test.step << ": " << rows()[static_cast<std::size_t>(row)];
        // A refresh of every row finds nothing to change and keeps the selection.
        EXPECT_EQ(ov::test::modelReports(sidebar().model(), [&] { sidebar().refresh(); }), "")
            << test.step;
        EXPECT_EQ(selectedRows(), test.selected) << test.step;
    }
}

TEST_F(SidebarTest, SelectionIsKeptByValueWhenFilesGoAway) {
    m_document->installer().setComponents(
        {makeComponent("A", {"a1", "a2", "a3"}), makeComponent("B", {"b1"})});
    openWindow();
    select("file(A/a2)");

    // Another file moves the selected one down; the selection follows it.
    m_document->installer().setComponents(
        {makeComponent("A", {"a0", "a1", "a2", "a3"}), makeComponent("B", {"b1"})});
    // a2 moves from row 7 to row 8. A selection kept as a number would now be on a1.
    settle();
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"file(A/a2)"});

    // The selected file goes: the component's first remaining file takes its place.
    m_document->installer().setComponents(
        {makeComponent("A", {"a0", "a1", "a3"}), makeComponent("B", {"b1"})});
    settle();
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"file(A/a0)"});
    EXPECT_EQ(front(), m_window->pane(Slot::fileList));

    // The last file goes: "No Files" is selected.
    select("file(B/b1)");
    m_document->installer().setComponents({makeComponent("A", {"a0"}), makeComponent("B", {})});
    settle();
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"noFiles(B)"});
    // The pane must be told the component even though the selected row is no longer a file.
    EXPECT_EQ(*m_window->fileListViewController()->componentUID, "B");

    // The selected component goes: nothing is selected and the installer settings show.
    select("package(B)");
    m_document->installer().setComponents({makeComponent("A", {"a0"})});
    settle();
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(front(), m_window->pane(Slot::installerSettings));

    // Several rows survive a rebuild together.
    select("installer");
    const QAbstractItemView* table = sidebar().itemsTableView();
    // Select without a clear flag adds to the selection, so the installer row stays selected
    // beside the window row.
    table->selectionModel()->select(table->model()->index(rowOf("window"), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The added file moves the window row from 8 to 9 while the installer row stays at 1, so the
    // two selected rows have to be followed separately.
    m_document->installer().setComponents({makeComponent("A", {"a0", "a9"})});
    settle();
    EXPECT_EQ(selectedRows(), (std::vector<std::string>{"installer", "window"}));
}

TEST_F(SidebarTest, SelectingARowBringsItsPaneToTheFront) {
    useTwoComponents(m_document->installer());
    openWindow();
    // The build log row exists only once there is a build process, and the table below selects it.
    startBuild();
    // package(B) and package(A) share one pane and follow each other, so the pane in front stays
    // the same and only its componentUID can show that the second selection got through.
    const struct {
        std::string row;
        Slot pane;
        std::optional<std::string> component; // told to the pane before it shows
    } cases[] = {
        {"installer", Slot::installerSettings, {}}, {"buildLog", Slot::buildLog, {}},
        {"choices", Slot::installerChoices, {}},    {"script", Slot::installerScript, {}},
        {"file(A/a2)", Slot::fileList, "A"},        {"package(B)", Slot::packageSettings, "B"},
        {"package(A)", Slot::packageSettings, "A"}, {"window", Slot::windowSettings, {}},
        {"introduction", Slot::contentWelcome, {}}, {"readme", Slot::contentReadMe, {}},
        {"license", Slot::contentLicense, {}},      {"summary", Slot::contentSummary, {}},
    };
    for (const auto& test : cases) {
        select(test.row);
        EXPECT_EQ(front(), m_window->pane(test.pane)) << test.row;
        EXPECT_EQ(selectedRows(), std::vector<std::string>{test.row}) << test.row;
        if (test.component) {
            // Panes that depend on a component are reached through ComponentPane; the assertion
            // stops the test before a null pointer is used.
            auto* pane = dynamic_cast<ComponentPane*>(front());
            ASSERT_NE(pane, nullptr) << test.row;
            EXPECT_EQ(pane->componentUID, test.component) << test.row;
        }
    }
    // Several rows keep the pane in front.
    select("window");
    const QAbstractItemView* table = sidebar().itemsTableView();
    table->selectionModel()->select(table->model()->index(rowOf("readme"), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The window pane was in front before readme joined the selection, and it stays there.
    EXPECT_EQ(front(), m_window->pane(Slot::windowSettings));
}

// Headings are toned down but stay readable on the window, light or dark; a palette whose text
// is already faint keeps it as it is.
TEST(SidebarHeadings, KeepAContrastOfAtLeastFourAndAHalf) {
    // This text has a contrast of roughly 2.6 on its window colour, already below 4.5, so toning
    // it down further would only make it harder to read.
    QPalette faint;
    faint.setColor(QPalette::WindowText, QColor(120, 120, 120));
    faint.setColor(QPalette::Window, QColor(200, 200, 200));
    const std::pair<const char*, QPalette> palettes[] = {
        {"light", ov::test::lightPalette()},
        {"dark", ov::test::darkPalette()},
    };
    for (const auto& [name, palette] : palettes) {
        const QColor heading = SidebarRowDelegate::headingColor(palette);
        EXPECT_GE(ov::contrastRatio(heading, palette.color(QPalette::Window)), 4.5) << name;
        // The contrast check alone would pass for the unchanged text colour; this makes sure that
        // the heading really differs from it.
        EXPECT_NE(heading, palette.color(QPalette::WindowText)) << name << ": toned down";
    }
    EXPECT_EQ(SidebarRowDelegate::headingColor(faint), faint.color(QPalette::WindowText));
    // Pins the ends of the scale the other checks rely on: black on white is 1.05 / 0.05 = 21, and
    // a colour on itself is 1.
    EXPECT_NEAR(ov::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ov::contrastRatio(Qt::gray, Qt::gray), 1.0, 0.01);
}

// Tab passes through the sidebar to the next control without selecting rows, so the pane in
// front stays; the arrow keys still walk the rows.
TEST_F(SidebarTest, TabPassesThroughWithoutSwitchingPanes) {
    openWindow();
    // A widget has the keyboard focus only in the active window, so hasFocus() below depends on
    // this.
    QApplication::setActiveWindow(m_window);
    // Brings up the introduction while the installer row stays selected. Because the two disagree,
    // a Tab that selected a row would also change the pane and be noticed.
    m_window->paneSwitcher().switchToIntroduction();
    QAbstractItemView* table = sidebar().itemsTableView();
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table->hasFocus());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(table, &tab);
    EXPECT_FALSE(table->hasFocus());
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"installer"});
    EXPECT_EQ(m_window->mainContainerViewController()->selectedPane(),
              m_window->pane(PIDocMainContainerViewController::Slot::contentWelcome));

    // Focus has to come back first, because Tab has just moved it to the next control.
    table->setFocus(Qt::TabFocusReason);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(table, &down);
    EXPECT_NE(selectedRows(), std::vector<std::string>{"installer"});
}

TEST_F(SidebarTest, HeadingsAndSpacersCannotBeSelected) {
    useTwoComponents(m_document->installer());
    openWindow();
    select("file(A/a1)");
    QAbstractItemView* table = sidebar().itemsTableView();

    // A click on the Packages heading leaves nothing selected and shows the installer settings.
    const QRect heading = table->visualRect(table->model()->index(rowOf("Packages:"), 0));
    QMouseEvent press(QEvent::MouseButtonPress, heading.center(),
                      table->viewport()->mapToGlobal(heading.center()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Item views receive mouse events through their viewport, and visualRect gives viewport
    // coordinates, so both events go there. Press and release together make the click.
    QApplication::sendEvent(table->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, heading.center(),
                        table->viewport()->mapToGlobal(heading.center()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &release);
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(front(), m_window->pane(Slot::installerSettings));

    // A range from the installer to the Window row skips headings and spacers.
    std::set<int> range;
    // Covers rows 1 to 11. The headings at 4 and 10 and the gap at 8 drop out, which leaves eight
    // selected rows.
    for (int row = rowOf("installer"); row <= rowOf("window"); ++row)
        range.insert(row);
    sidebar().selectRows(range);
    EXPECT_EQ(selectedRows(),
              (std::vector<std::string>{"installer", "script", "choices", "package(A)",
                                        "file(A/a1)", "file(A/a2)", "package(B)", "window"}));
    // The selection touches both A and B, so there is no single component to name.
    EXPECT_EQ(sidebar().selectedComponentUID(), std::nullopt);
    select("file(A/a1)");
    EXPECT_EQ(sidebar().selectedComponentUID(), "A");
}

TEST_F(SidebarTest, ReappearingSelectsRowOne) {
    useTwoComponents(m_document->installer());
    openWindow();
    // Without a build row 1 is the installer.
    select("window");
    // Hiding and showing discards the window selection: the sidebar starts again at row 1 instead
    // of restoring what was selected.
    sidebar().hide();
    sidebar().show();
    settle();
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"installer"});
    EXPECT_EQ(front(), m_window->pane(Slot::installerSettings));

    // With a build row 1 is the gap after "Build Log": nothing is selected and the installer's
    // settings show.
    startBuild();
    select("window");
    sidebar().hide();
    sidebar().show();
    settle();
    // Row 1 cannot be selected here, and the sidebar does not move on to the next row that can.
    EXPECT_EQ(selectedRows(), std::vector<std::string>{});
    EXPECT_EQ(front(), m_window->pane(Slot::installerSettings));

    // While hidden the sidebar follows nothing; showing it catches up.
    sidebar().hide();
    m_document->installer().setComponents({makeComponent("C", {})});
    settle();
    // rowOf() gives -1 for a row that is not there: the hidden sidebar still has its old rows
    // after settle().
    EXPECT_EQ(rowOf("package(C)"), -1);
    sidebar().show();
    settle();
    EXPECT_GE(rowOf("package(C)"), 0);
}

TEST_F(SidebarTest, TheInstallerRowFollowsItsOwnInstallersName) {
    openWindow();
    PIDocument other;
    int resets = 0;
    // Counts full resets, which would also invalidate the index taken below and drop the
    // selection.
    QObject::connect(&sidebar().model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    // Taken before the rename and read after it, so the name must change in place on the same row.
    const QModelIndex row = sidebar().model().index(rowOf("installer"));

    m_document->installer().setName("Renamed");
    // A second document changes in the same way. The sidebar has to tell the two installers apart,
    // or the row would read "Elsewhere".
    other.installer().setName("Elsewhere");
    settle();
    EXPECT_EQ(row.data().toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(resets, 0);
    // Another document's components change nothing here either.
    other.installer().setComponents({makeComponent("Z", {})});
    settle();
    EXPECT_EQ(resets, 0);
}

TEST_F(SidebarTest, CellsShowNamesMissingFilesAndTintsForSetContent) {
    PkgInstaller& installer = m_document->installer();
    PkgComponent component = makeComponent("A", {"a1"});
    component.name = "Hello App";
    // A reference without a path: the row is still listed, but shows a placeholder and has no
    // icon.
    component.files.emplace_back("nopath", PkgFileReference(), "/Applications");
    installer.setComponents({component});
    // Content for one language is enough to tint the introduction row; readme gets none and stays
    // untinted.
    installer.welcomeContent.fileByLocale["en"] = PkgFileReference("Welcome.rtf");
    installer.setName("Hello");
    openWindow();
    const SidebarModel& model = sidebar().model();
    // A row name that does not exist gives an invalid index and so an empty value. A mistyped name
    // would therefore pass a check that expects false.
    const auto cell = [&](const std::string& row, int role) {
        return model.index(rowOf(row)).data(role);
    };
    EXPECT_EQ(cell("installer", Qt::DisplayRole).toString(), QStringLiteral("Hello"));
    EXPECT_EQ(cell("package(A)", Qt::DisplayRole).toString(), QStringLiteral("Hello App"));
    EXPECT_EQ(cell("file(A/a1)", Qt::DisplayRole).toString(), QStringLiteral("a1.txt"));
    EXPECT_EQ(cell("file(A/nopath)", Qt::DisplayRole).toString(), QStringLiteral("<Missing>"));
    EXPECT_FALSE(cell("file(A/nopath)", Qt::DecorationRole).isValid());
    // Row names in these tests are not what the user sees: the "Packages:" row shows "Packages",
    // and "script" shows "Scripting".
    EXPECT_EQ(cell("Packages:", Qt::DisplayRole).toString(), QStringLiteral("Packages"));
    EXPECT_EQ(cell("script", Qt::DisplayRole).toString(), QStringLiteral("Scripting"));
    EXPECT_TRUE(cell("introduction", SidebarModel::TintRole).toBool());
    EXPECT_FALSE(cell("readme", SidebarModel::TintRole).toBool());
    EXPECT_FALSE(cell("window", SidebarModel::TintRole).toBool());
    // With a single component there is no gap, so rowOf() gives -1 and row 0, the Installer
    // heading, is the one checked. With a gap present it would be the Packages heading.
    EXPECT_FALSE(model.flags(model.index(rowOf("gap") < 0 ? 0 : rowOf("Packages:"))) &
                 Qt::ItemIsSelectable);
    // The images the cells name are all there.
    for (const char* image :
         {"PkgIcon", "Sidebar_BuildLog_20", "Sidebar_Choices_20", "Sidebar_Script_20",
          "Sidebar_PackageBuilt_20", "Sidebar_Package3_20", "Sidebar_Window_20",
          "Sidebar_ContentSet_20", "Sidebar_ContentUnset_20"})
        EXPECT_FALSE(namedImage(QString::fromLatin1(image)).isNull()) << image;
}

} // namespace
} // namespace cw::test
