/*
 * Exercises the component settings pane inside a document window: edits go in through its fields,
 * buttons, lists and file controls, and are checked in the component stored in the document, in
 * what the pane shows, and in undo. The fixture loads one ordinary component and one that wraps a
 * built package, because the pane shows different sections for them. Edits made in one turn of the
 * event loop join one automatic undo group, so the tests close the groups wherever they need
 * separate steps. Tests that depend on a project folder save the document first; dialog answers
 * are queued before the action that asks for them.
 */
#include "app/model/pkg_inspector.h"
#include "app/model/pkg_installer.h"
#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/pi_doc_component_settings_view_controller.h"
#include "app/panes/component/pi_doc_extra_files_table_view_controller.h"
#include "app/panes/component/pi_doc_quit_applications_table_view_controller.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/tests/component_test_support.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/model_reports.h"
#include "appkit/tests/screenshot.h"
#include "foundation/undo_manager.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace cw {
namespace {

namespace fs = std::filesystem;
using test::fileDrag;
using Pane = PIDocComponentSettingsViewController;
using Dialogs = ov::ScriptedDialogs;
using ov::test::modelReports;

class ComponentSettingsTest : public test::DocumentWindowTest {
protected:
    void SetUp() override {
        DocumentWindowTest::SetUp();
        useScriptedDialogs();
        m_dir = scratchFolder();
        // The folder exists from the start, but the document stays untitled until a test calls
        // save().
        fs::create_directories(m_dir / "project");
        PkgComponent a = test::makeComponent("A", {});
        a.identifier = "com.example.a";
        a.version = "1.0";
        // Deliberately out of order, with a capital in one entry, so a later sort has something to
        // move.
        a.requireAppsNotRunning = {"org.example.zeta", "com.example.Beta"};
        PkgComponent built = test::makeComponent("Built", {});
        built.identifier = "com.example.built";
        built.version = "1.0";
        built.builtPackageFile = PkgFileReference("old.pkg");
        // With two components in the document, a new script's name carries the component's name,
        // as in "postinstall_A.sh".
        m_document->installer().setComponents({a, built});
    }

    // Gives the document a folder, which relative paths and new scripts depend on, and then
    // empties the undo stack so that later counts start at zero. Call it before the edits that are
    // to be counted.
    void save() {
        m_document->saveToFile(m_dir / "project" / "P.cratewright",
                               ov::Document::SaveOperation::saveAs);
        m_document->undoManager().removeAllActions();
    }

    // Opens the window and brings the pane to the front for the given component. The uid is set
    // before the switch so the pane already knows its component when it appears; refresh then
    // loads the fields and settle lets pending work finish. The window owns the returned pane.
    Pane& showPane(const std::string& uid) {
        openWindow();
        auto& pane = static_cast<Pane&>(*m_window->packageSettingsViewController());
        pane.componentUID = uid;
        m_window->paneSwitcher().switchToPackageSettings();
        pane.refresh();
        settle();
        return pane;
    }

    // Returns a copy, so a component taken before an edit can be compared with the one after it.
    // The uid must exist, since the lookup is dereferenced unchecked.
    [[nodiscard]] PkgComponent stored(const std::string& uid = "A") const {
        return *m_document->installer().component(uid);
    }
    // Closes the open automatic group before counting. Although const, the call thus has an
    // effect: an edit made after it starts a new undo step.
    [[nodiscard]] std::size_t undoCount() const {
        ov::UndoManager::endAutomaticGroups();
        return m_document->undoManager().undoCount();
    }
    // setText does not emit editingFinished, so the signal that commits the edit is sent by hand.
    // Closing the group afterwards makes each call an undo step of its own.
    static void type(QLineEdit& field, const QString& text) {
        field.setText(text);
        emit field.editingFinished();
        ov::UndoManager::endAutomaticGroups();
    }

    // An application bundle with the identifier (none: an Info.plist without one).
    fs::path makeApplication(const std::string& name, const std::optional<std::string>& id) {
        const fs::path app = m_dir / (name + ".app");
        fs::create_directories(app / "Contents");
        std::ofstream plist(app / "Contents" / "Info.plist");
        plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        if (id)
            plist << "<key>CFBundleIdentifier</key><string>" << *id << "</string>";
        plist << "</dict></plist>\n";
        return app;
    }

    fs::path m_dir;
};

TEST_F(ComponentSettingsTest, IdentityEditsStoreTextAsTypedAndSkipUnchangedValues) {
    Pane& pane = showPane("A");
    EXPECT_EQ(pane.identityNameField()->text(), QStringLiteral("A"));
    EXPECT_EQ(pane.identityIdentifierField()->text(), QStringLiteral("com.example.a"));
    // Component A has no built package, so it gets the scripting section and no package
    // information. isVisibleTo asks relative to the pane and does not depend on the window being
    // on screen.
    EXPECT_FALSE(pane.builtInfoView()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.scriptingView()->isVisibleTo(&pane));

    // Committing a value equal to the stored one must neither add an undo step nor mark the
    // document as edited.
    type(*pane.identityNameField(), QStringLiteral("A"));
    type(*pane.identityVersionField(), QStringLiteral("1.0"));
    EXPECT_EQ(undoCount(), 0U);
    EXPECT_FALSE(m_document->isDocumentEdited());

    type(*pane.identityNameField(), QStringLiteral(" My Tool "));
    EXPECT_EQ(stored().name, " My Tool ");
    // A name of blanks alone is replaced by "Package", in the field as well, whereas the blanks
    // around " My Tool " were kept.
    type(*pane.identityNameField(), QStringLiteral("   "));
    EXPECT_EQ(stored().name, "Package");
    EXPECT_EQ(pane.identityNameField()->text(), QStringLiteral("Package"));
    type(*pane.identityIdentifierField(), QStringLiteral("  "));
    // A blank identifier is stored as none, not as an empty string.
    EXPECT_EQ(stored().identifier, std::nullopt);
    EXPECT_TRUE(pane.identityIdentifierField()->text().isEmpty());
    // Three steps: the name, its replacement by "Package", and the cleared identifier. The two
    // unchanged values before them added nothing.
    EXPECT_EQ(undoCount(), 3U);

    // Undo of an edit made while another component shows restores the first one.
    pane.componentUID = std::string("Built");
    pane.refresh();
    EXPECT_TRUE(pane.builtInfoView()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.identityView()->isVisibleTo(&pane));
    // The undo step belongs to component A although the pane now shows Built, so it must find its
    // component by itself and leave the displayed fields alone.
    m_document->undoManager().undo();
    EXPECT_EQ(stored().identifier, "com.example.a");
    EXPECT_EQ(pane.builtInfoNameField()->text(), QStringLiteral("Built"));
}

TEST_F(ComponentSettingsTest, UndoRestoresTheWholeComponent) {
    Pane& pane = showPane("A");
    const PkgComponent before = stored();
    pane.requireAdminPasswordCheckbox()->click();
    // Changing the index in code does not emit activated, the signal of a user's choice, so it is
    // emitted separately.
    pane.afterInstallPopup()->setCurrentIndex(2);
    emit pane.afterInstallPopup()->activated(2);
    // Control does not return to the event loop between the checkbox, the popup and this addition,
    // so all three edits land in one undo group.
    pane.quitAppsAdd();
    EXPECT_EQ(undoCount(), 1U); // one turn of the event loop, one step
    const PkgComponent after = stored();
    EXPECT_TRUE(after.requireAdminPassword);
    EXPECT_EQ(after.requireAfterInstall, AfterInstallBehavior::shutdown);
    EXPECT_EQ(after.requireAppsNotRunning.back(), "com.apple.mail");

    m_document->undoManager().undo();
    // Compares the whole component, so a field that undo forgot would show even though no line
    // here names it.
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(pane.requireAdminPasswordCheckbox()->isChecked());
    EXPECT_EQ(pane.quitAppsController()->model()->rowCount(), 2);
    m_document->undoManager().redo();
    EXPECT_EQ(stored(), after);

    // Choosing the item already selected records nothing.
    emit pane.afterInstallPopup()->activated(2);
    // The redo put the single step back, and choosing the same item again must not add a second.
    EXPECT_EQ(undoCount(), 1U);
}

TEST_F(ComponentSettingsTest, ApplicationsToQuitAreAddedChosenRemovedAndDropped) {
    Pane& pane = showPane("A");
    PIDocQuitApplicationsTableViewController& table = *pane.quitAppsController();
    EXPECT_FALSE(pane.quitAppsRemoveButton()->isEnabled());

    // Add does not look for duplicates, so two calls leave the same identifier twice, in rows 2
    // and 3.
    pane.quitAppsAdd();
    pane.quitAppsAdd();
    EXPECT_EQ(stored().requireAppsNotRunning,
              (std::vector<std::string>{"org.example.zeta", "com.example.Beta", "com.apple.mail",
                                        "com.apple.mail"}));
    EXPECT_EQ(table.selectedRows(), std::vector<int>{2}); // the first of the two
    EXPECT_TRUE(pane.quitAppsRemoveButton()->isEnabled());
    // Removal goes by value and not by row: only row 2 is selected, yet both equal entries
    // disappear and the list shrinks from four to two.
    pane.quitAppsRemove();
    EXPECT_EQ(stored().requireAppsNotRunning,
              (std::vector<std::string>{"org.example.zeta", "com.example.Beta"}));
    EXPECT_FALSE(pane.quitAppsRemoveButton()->isEnabled());

    // Three candidates for the panel: an application with an identifier, one without, and a plain
    // text file. Only the first can add an entry, so the list grows from two to three.
    const fs::path mail = makeApplication("Mail", "com.apple.mail");
    const fs::path noIdentifier = makeApplication("Nameless", std::nullopt);
    std::ofstream(m_dir / "notes.txt") << "x";
    m_dialogs->answer(Dialogs::OpenAnswer{{QString::fromStdString(mail.string())}});
    pane.quitAppsChoose();
    m_dialogs->answer(Dialogs::OpenAnswer{{QString::fromStdString(noIdentifier.string())}});
    pane.quitAppsChoose();
    m_dialogs->answer(
        Dialogs::OpenAnswer{{QString::fromStdString((m_dir / "notes.txt").string())}});
    pane.quitAppsChoose();
    EXPECT_EQ(stored().requireAppsNotRunning.size(), 3U);
    EXPECT_EQ(stored().requireAppsNotRunning.back(), "com.apple.mail");
    ASSERT_FALSE(m_dialogs->asked().empty());
    EXPECT_FALSE(m_dialogs->asked()[0].sheet);
    EXPECT_EQ(m_dialogs->asked()[0].openOptions.directory, QStringLiteral("/Applications"));

    // A drop of applications: no duplicates, plain code-point order, the selection kept by value.
    table.setSelectedApp("org.example.zeta");
    // One file that is no application is enough to refuse the drop, even next to a valid one.
    EXPECT_FALSE(table.validateDrop(*fileDrag({mail, m_dir / "notes.txt"})));
    // An application is a folder too, but an ordinary folder must not pass for one.
    EXPECT_FALSE(table.validateDrop(*fileDrag({m_dir})));
    const fs::path other = makeApplication("Other", "Org.Upper");
    ASSERT_TRUE(table.validateDrop(*fileDrag({mail, other})));
    // Mail is already listed and the nameless application has no identifier to add, so only
    // "Org.Upper" is new. In code-point order the capital O comes before c and o, which moves the
    // selected "org.example.zeta" from row 0 to row 3.
    ASSERT_TRUE(table.acceptDrop(*fileDrag({mail, other, noIdentifier})));
    EXPECT_EQ(stored().requireAppsNotRunning,
              (std::vector<std::string>{"Org.Upper", "com.apple.mail", "com.example.Beta",
                                        "org.example.zeta"}));
    EXPECT_EQ(table.selectedApp(), "org.example.zeta");
    EXPECT_EQ(table.selectedRows(), std::vector<int>{3});

    // An edit in place replaces the entry; an emptied row shows its identifier again.
    QAbstractItemModel& rows = *table.model();
    // The new text is stored with its blanks and stays in row 1; unlike a drop, an edit in place
    // does not sort the list again.
    EXPECT_TRUE(rows.setData(rows.index(1, 0), QStringLiteral(" com.apple.Mail ")));
    EXPECT_EQ(stored().requireAppsNotRunning[1], " com.apple.Mail ");
    EXPECT_EQ(rows.index(1, 0).data().toString(), QStringLiteral(" com.apple.Mail "));
    const std::size_t steps = undoCount();
    // Empty text is refused by setData, so the entry keeps its identifier and no undo step is
    // recorded.
    EXPECT_FALSE(rows.setData(rows.index(0, 0), QString()));
    EXPECT_EQ(rows.index(0, 0).data().toString(), QStringLiteral("Org.Upper"));
    EXPECT_EQ(undoCount(), steps);
}

TEST_F(ComponentSettingsTest, ExtraFilesAreAddedRemovedAndDroppedSortedWithoutDuplicates) {
    // Saving first gives the document its folder, so files inside it are stored by relative path.
    save();
    Pane& pane = showPane("A");
    PIDocExtraFilesTableViewController& table = *pane.extraFilesController();
    const fs::path project = m_dir / "project";
    // "é" composed and decomposed name one file.
    for (const char* name : {"b.txt", "B.txt", "10", "9", "caf\xC3\xA9"})
        std::ofstream(project / name) << "x";

    m_dialogs->answer(Dialogs::OpenAnswer{{QString::fromStdString((project / "b.txt").string()),
                                           QString::fromStdString((project / "b.txt").string())}});
    pane.extraFilesAdd();
    EXPECT_EQ(stored().extraFiles.size(), 2U); // kept as chosen, duplicates included
    // Selects the second of two equal entries, so the check after the drop shows what becomes of a
    // selection whose own duplicate is merged.
    table.selectRows({1});
    EXPECT_TRUE(pane.extraFilesRemoveButton()->isEnabled());

    // Five files join the two "b.txt" entries, and five entries remain: the duplicates merge into
    // one, and both spellings of the accented name end as the composed one. Sorting compares text,
    // so "10" comes before "9" and "B.txt" before "b.txt".
    ASSERT_TRUE(table.acceptDrop(*fileDrag({project / "9", project / "10", project / "B.txt",
                                            project / "caf\xC3\xA9", project / "cafe\xCC\x81"})));
    std::vector<std::string> paths;
    for (const PkgFileReference& file : stored().extraFiles)
        paths.push_back(*file.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"10", "9", "B.txt", "b.txt", "caf\xC3\xA9"}));
    EXPECT_EQ(table.selectedFile()->path, "b.txt"); // kept by value after the re-sort

    // Backspace asks for deletion; every entry with the path goes.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // The selected "b.txt" goes, leaving "10", "9", "B.txt" and the accented name.
    EXPECT_TRUE(table.keyDown(backspace));
    EXPECT_EQ(stored().extraFiles.size(), 4U);
    QKeyEvent forwardDelete(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The forward Delete key is not handled here; false leaves the event to others.
    EXPECT_FALSE(table.keyDown(forwardDelete));

    // Removing a row's file in its control removes exactly that entry.
    ov::UndoManager::endAutomaticGroups();
    // Row 0 holds "10", so "9" moves to the front. The groups are closed before and after, so the
    // undo below restores this entry alone and not the one removed by Backspace.
    table.fileControl(0)->removeFile();
    ov::UndoManager::endAutomaticGroups();
    EXPECT_EQ(*stored().extraFiles.front().path, "9");
    m_document->undoManager().undo();
    EXPECT_EQ(stored().extraFiles.size(), 4U);
}

TEST_F(ComponentSettingsTest, ScriptsCommitChangedPathsAndNewScriptsAreCreatedBesideTheProject) {
    // A new script is created in the project's folder, so the document must have one before
    // editScript runs.
    save();
    Pane& pane = showPane("A");
    using Phase = Pane::ScriptPhase;
    EXPECT_EQ(pane.scriptEditButton(Phase::preInstall)->text(), QStringLiteral("New"));

    pane.editScript(Phase::postInstall);
    settle();
    // Two components: the name carries the component's.
    const fs::path created = m_dir / "project" / "postinstall_A.sh";
    ASSERT_TRUE(fs::exists(created));
    // A new script starts out as an empty file, and the component refers to it by a path relative
    // to the project.
    EXPECT_EQ(fs::file_size(created), 0U);
    EXPECT_EQ(stored().postInstallScript->path, "postinstall_A.sh");
    EXPECT_EQ(pane.scriptEditButton(Phase::postInstall)->text(), QStringLiteral("Edit"));

    const std::size_t steps = undoCount();
    PkgFileReferenceControl& control = *pane.scriptControl(Phase::postInstall);
    // Sends the path that is already stored, which must not record an undo step.
    control.setFileReferenceAndSendAction(PkgFileReference("postinstall_A.sh"));
    EXPECT_EQ(undoCount(), steps);
    control.removeFile();
    EXPECT_EQ(stored().postInstallScript, std::nullopt);
    EXPECT_EQ(pane.scriptEditButton(Phase::postInstall)->text(), QStringLiteral("New"));
    // Removing the reference leaves the script on disk; only the component forgets it.
    EXPECT_TRUE(fs::exists(created));
}

TEST_F(ComponentSettingsTest, NewScriptsWaitForTheProjectToBeSavedAndAdoptExistingFiles) {
    Pane& pane = showPane("A");
    using Phase = Pane::ScriptPhase;
    // Untitled: saving is asked for; cancelling leaves the component without a script.
    m_dialogs->answer(Dialogs::SaveAnswer{std::nullopt});
    pane.editScript(Phase::preInstall);
    EXPECT_EQ(stored().preInstallScript, std::nullopt);
    ASSERT_EQ(m_dialogs->asked().size(), 1U);
    EXPECT_EQ(m_dialogs->asked()[0].kind, Dialogs::Asked::Kind::savePanel);

    save();
    // The temporary stream is closed at the end of the statement, so the ten bytes of "echo kept"
    // and its newline are on disk before editScript looks for the file.
    std::ofstream(m_dir / "project" / "preinstall_A.sh") << "echo kept\n";
    pane.editScript(Phase::preInstall);
    settle();
    EXPECT_EQ(stored().preInstallScript->path, "preinstall_A.sh");
    // Still ten bytes: an existing script is taken over as it is and not emptied.
    EXPECT_EQ(fs::file_size(m_dir / "project" / "preinstall_A.sh"), 10U);
}

// A row's control takes clicks only while its row is selected; the first click selects the row.
TEST_F(ComponentSettingsTest, AClickOnAnUnselectedExtraFileSelectsTheRowFirst) {
    // Works on a copy; update() is what writes the changed component back to the document.
    PkgComponent a = m_document->installer().components().front();
    a.extraFiles = {PkgFileReference("/a"), PkgFileReference("/b")};
    m_document->installer().update(a);
    Pane& pane = showPane("A");
    PIDocExtraFilesTableViewController& table = *pane.extraFilesController();
    PkgFileReferenceControl& second = *table.fileControl(1);
    // The press is sent straight to the control, so its global position has to be worked out from
    // the control's own coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 8), second.mapToGlobal(QPointF(40, 8)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&second, &press);
    EXPECT_EQ(table.selectedRows(), std::vector<int>{1});
    // The first click only selects the row. If the control took the focus as well, a user picking
    // a row would land in the middle of editing its path.
    EXPECT_FALSE(second.hasFocus());
    EXPECT_EQ(table.selectedFile()->path, "/b");
    EXPECT_TRUE(pane.extraFilesRemoveButton()->isEnabled());

    // A click on an unselected row drawn without a control selects it too; its control opens
    // there without the focus.
    QListView& view = *table.tableView();
    // Row 0 has no control to click, so the click goes to the list's viewport, at the middle of
    // the area where the row is drawn.
    const QRect first = view.visualRect(table.model()->index(0, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, first.center());
    settle();
    EXPECT_EQ(table.selectedRows(), std::vector<int>{0});
    QWidget* control = view.indexWidget(table.model()->index(0, 0));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isVisible());
    EXPECT_FALSE(control->hasFocus());
    // Row 1 loses its control as the selection moves on, so a pointer to a row's control must not
    // be kept across a change of selection.
    EXPECT_EQ(view.indexWidget(table.model()->index(1, 0)), nullptr);
    // Typing on the list changes no path.
    view.setFocus();
    // With the focus on the list and a control open in row 0, stray keys could end up in the path
    // field, so both the displayed and the stored path are checked.
    QTest::keyClicks(&view, QStringLiteral("zz"));
    settle();
    EXPECT_EQ(static_cast<PkgFileReferenceControl*>(control)->text(), QStringLiteral("/a"));
    EXPECT_EQ(stored().extraFiles.front().path, "/a");
}

// The lists are models: an edit of one entry changes only its row, a removal and its undo remove
// and insert only it, and only the row being edited has a live control.
TEST_F(ComponentSettingsTest, ListEditsReachOnlyTheirRows) {
    PkgComponent a = stored();
    a.extraFiles = {PkgFileReference("/a"), PkgFileReference("/b"), PkgFileReference("/c")};
    m_document->installer().update(a);
    // Selected in the sidebar, so that the pane stays in front when the sidebar follows an edit.
    openWindow();
    // Selecting through the sidebar matters here: showPane would leave the sidebar on another
    // item, and the pane could be replaced when the sidebar follows an edit.
    select("package(A)");
    settle();
    auto& pane = static_cast<Pane&>(*m_window->packageSettingsViewController());
    ASSERT_EQ(m_window->mainContainerViewController()->selectedPane(), &pane);
    // Closes the open group first, so that only the latest edit is undone, and settles so the
    // model has reported its change by the time the lambda returns.
    const auto undo = [this] {
        ov::UndoManager::endAutomaticGroups();
        m_document->undoManager().undo();
        settle();
    };

    PIDocQuitApplicationsTableViewController& apps = *pane.quitAppsController();
    QAbstractItemModel& appRows = *apps.model();
    // The model's signals are collected while the lambda runs, with settle inside it so that late
    // ones are caught too. "~1" is a change of row 1, "-0-0" a removal of row 0 alone and "+0-0"
    // its insertion; a full reload of the list would give a different string.
    EXPECT_EQ(modelReports(appRows,
                           [&] {
                               appRows.setData(appRows.index(1, 0),
                                               QStringLiteral("com.example.Gamma"));
                               settle();
                           }),
              "~1");
    EXPECT_EQ(stored().requireAppsNotRunning[1], "com.example.Gamma");
    EXPECT_EQ(appRows.index(1, 0).data().toString(), QStringLiteral("com.example.Gamma"));
    // Separates the rename from the removal that follows. In one shared group, undo would revert
    // both and the report would hold more than "+0-0".
    ov::UndoManager::endAutomaticGroups();
    apps.setSelectedApp("org.example.zeta");
    EXPECT_EQ(modelReports(appRows,
                           [&] {
                               pane.quitAppsRemove();
                               settle();
                           }),
              "-0-0");
    EXPECT_EQ(modelReports(appRows, undo), "+0-0");
    EXPECT_EQ(appRows.index(0, 0).data().toString(), QStringLiteral("org.example.zeta"));

    PIDocExtraFilesTableViewController& files = *pane.extraFilesController();
    QAbstractItemModel& fileRows = *files.model();
    EXPECT_EQ(modelReports(fileRows,
                           [&] {
                               // Changes "/b" to "/x" through the row's control, as a user would,
                               // and not through the model as with the applications above.
                               files.fileControl(1)->setFileReferenceAndSendAction(
                                   PkgFileReference("/x"));
                               settle();
                           }),
              "~1");
    EXPECT_EQ(fileRows.index(1, 0).data().toString(), QStringLiteral("/x"));
    EXPECT_EQ(files.fileControl(1)->text(), QStringLiteral("/x"));
    ov::UndoManager::endAutomaticGroups();
    EXPECT_EQ(modelReports(fileRows,
                           [&] {
                               files.fileControl(0)->removeFile();
                               settle();
                           }),
              "-0-0");
    EXPECT_EQ(modelReports(fileRows, undo), "+0-0");
    EXPECT_EQ(fileRows.rowCount(), 3);
    (void)files.fileControl(2);
    // Controls were requested for rows 0, 1 and finally 2. Counting the visible ones under the
    // viewport shows that just one is live, even if an earlier one still exists hidden.
    int live = 0;
    for (const PkgFileReferenceControl* control :
         files.tableView()->viewport()->findChildren<PkgFileReferenceControl*>())
        live += control->isVisible() ? 1 : 0;
    EXPECT_EQ(live, 1);
}

// The package made by our pkgbuild is read again when it replaces the built package.
TEST_F(ComponentSettingsTest, ReplacingTheBuiltPackageReadsItsIdentity) {
    ::setenv("CRATEWRIGHT_TOOLS_DIR", CW_TOOLS_OUTPUT_DIR, 1);
    const fs::path root = m_dir / "payload";
    fs::create_directories(root);
    std::ofstream(root / "file.txt") << "payload";
    const fs::path package = m_dir / "project" / "New Tool.pkg";
    // Builds a package with a known identifier and version, so the values read back later can only
    // have come from the package.
    const auto built = PkgInspector::runTool(fs::path(CW_TOOLS_OUTPUT_DIR) / "pkgbuild",
                                             {"--identifier", "com.example.newtool", "--version",
                                              "2.5", "--root", root.string(), package.string()});
    // The rest of the test needs this package, so a failed build stops it here and prints the
    // tool's own error text.
    ASSERT_EQ(built.exitStatus, 0) << built.errorOutput;
    save();
    Pane& pane = showPane("Built");
    PkgFileReferenceControl& control = *pane.builtInfoFileReference();
    EXPECT_EQ(control.text(), QStringLiteral("old.pkg"));

    // Removing keeps the package.
    control.removeFile();
    // The pane puts the stored reference back into the control, and no undo step is recorded,
    // since this component cannot be left without its package.
    EXPECT_EQ(control.text(), QStringLiteral("old.pkg"));
    EXPECT_EQ(undoCount(), 0U);

    // A file that is no component package is refused with an alert.
    std::ofstream(m_dir / "project" / "broken.pkg") << "x";
    m_dialogs->answer(Dialogs::AlertAnswer{QStringLiteral("OK")});
    // The file exists but holds a single byte, so the refusal comes from reading it and not from a
    // missing path.
    control.setFileReferenceAndSendAction(PkgFileReference("broken.pkg", m_dir / "project"));
    EXPECT_EQ(stored("Built").builtPackageFile->path, "old.pkg");
    EXPECT_EQ(control.text(), QStringLiteral("old.pkg"));
    EXPECT_TRUE(m_dialogs->unexpected().empty());

    control.setFileReferenceAndSendAction(PkgFileReference("New Tool.pkg", m_dir / "project"));
    const PkgComponent after = stored("Built");
    EXPECT_EQ(after.builtPackageFile->path, "New Tool.pkg");
    // The identifier and version are taken from the new package, while the component keeps its own
    // name.
    EXPECT_EQ(after.identifier, "com.example.newtool");
    EXPECT_EQ(after.version, "2.5");
    EXPECT_EQ(after.name, "Built");
    EXPECT_EQ(pane.builtInfoVersionField()->text(), QStringLiteral("2.5"));
    m_document->undoManager().undo();
    // Undo brings back the version that was read from the package as well as the reference, so
    // both belong to one step.
    EXPECT_EQ(stored("Built").version, "1.0");
    ::unsetenv("CRATEWRIGHT_TOOLS_DIR");
}

TEST_F(ComponentSettingsTest, ScreenshotOfTheSettingsPane) {
    PkgComponent a = m_document->installer().components().front();
    a.preInstallScript = PkgFileReference("/Users/someone/Project/scripts/preinstall.sh");
    a.extraFiles = {PkgFileReference("/Users/someone/Project/scripts/helper.py")};
    a.requireAdminPassword = true;
    m_document->installer().update(a);
    Pane& pane = showPane("A");
    // Tall enough to take in the sections of the pane in one picture; the geometry checked below
    // depends on this size.
    m_window->resize(900, 820);
    settle();
    EXPECT_FALSE(ov::test::saveScreenshot(pane, QStringLiteral("component_settings")).isEmpty());
    // The pre-install script shows by its name, in a field that lies whole on the pane.
    const QLineEdit* shown = nullptr;
    // Searches the pane's fields at every depth by what they show. The extra file ends in
    // "helper.py", so it cannot be mistaken for the script, and hidden fields are passed over.
    for (const QLineEdit* field : pane.findChildren<QLineEdit*>()) {
        if (field->isVisibleTo(&pane) && field->text().endsWith(QStringLiteral("preinstall.sh")))
            shown = field;
    }
    // An ASSERT, because the pointer is dereferenced on the next line and stays null when no field
    // matches.
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(pane.rect().contains(QRect(shown->mapTo(&pane, QPoint()), shown->size())));
}

} // namespace
} // namespace cw
