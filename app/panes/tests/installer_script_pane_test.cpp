/*
 * Drives the installer's script pane: making and opening the script file, the switches with their
 * expressions, the menu of outside editors, the alert for an unreadable script and the help tips.
 * A global object puts made-up desktop applications in front of the real ones before main runs, so
 * the menu has known entries. Script paths are relative to a folder, so tests that make or look
 * for script files save the document first to have one. TearDown closes the script editors a test
 * has opened, as they are registered with the shared document controller and not with the pane.
 */
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/installer/pi_doc_installer_script_view_controller.h"
#include "app/panes/tests/installer_pane_test_support.h"
#include "app/script-editor/code_document.h"
#include "appkit/document_controller.h"
#include "appkit/ovc_help_tip_popover.h"
#include "appkit/tests/screenshot.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;
using Pane = PIDocInstallerScriptViewController;

// The desktop's applications for this binary: one editor for JavaScript and one for shell
// scripts, in a data folder of their own. GIO reads XDG_DATA_DIRS once, so it is set before
// main.
class FakeDesktopApplications {
public:
    FakeDesktopApplications() {
        // The process id keeps runs of this binary at the same time out of each other's folder,
        // which the destructor removes.
        m_folder = fs::temp_directory_path() / ("cw-desktop-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "applications");
        entry("fake-script-editor.desktop", "Fake Script Editor", "application/javascript;");
        entry("fake-shell-editor.desktop", "Fake Shell Editor", "application/x-shellscript;");
        // GIO finds applications by type through the folder's cache, as update-desktop-database
        // writes it.
        std::ofstream(m_folder / "applications" / "mimeinfo.cache")
            << "[MIME Cache]\napplication/javascript=fake-script-editor.desktop;\n"
               "application/x-shellscript=fake-shell-editor.desktop;\n";
        // The own folder goes first and the desktop's stay behind it. An unset or empty variable
        // stands for /usr/local/share:/usr/share, which has to be written out once the variable is
        // set: for process 42 the result ends in cw-desktop-42:/usr/local/share:/usr/share.
        const char* previous = std::getenv("XDG_DATA_DIRS");
        const std::string dirs = m_folder.string() + ":" +
                                 (previous && *previous ? previous : "/usr/local/share:/usr/share");
        ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    }
    ~FakeDesktopApplications() {
        // With an error code, a failed removal is ignored; without one it would throw out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

private:
    void entry(const std::string& file, const std::string& name, const std::string& types) {
        // The temporary stream closes at the end of the statement, so the entry is complete on
        // disk. Exec=true names the command that does nothing, so starting the entry opens no
        // program.
        std::ofstream(m_folder / "applications" / file)
            << "[Desktop Entry]\nType=Application\nName=" << name
            << "\nExec=true %f\nMimeType=" << types << "\n";
    }
    fs::path m_folder;
};
const FakeDesktopApplications kFakeApplications;

class InstallerScriptPaneTest : public InstallerPaneTest {
protected:
    Pane& pane() { return showPane<Pane>(Slot::installerScript, "script"); }
    // Saves the document into the scratch folder; returns that folder.
    fs::path saveDocument() {
        const fs::path folder = scratchFolder() / "project";
        fs::create_directories(folder);
        // Saving gives the document its place on disk, and the project's folder is where the pane
        // then makes or finds Installer Script.js.
        m_document->saveToFile(folder / "P.cratewright", ov::Document::SaveOperation::saveAs);
        return folder;
    }
    // A reference into the installer; tests that write through it do so before they open the pane,
    // which then shows the values from the start.
    PkgInstaller::Options& options() { return installer().options; }
    static void closeScriptEditors() {
        for (ov::Document* document : ov::DocumentController::shared().documents()) {
            if (dynamic_cast<ov::CodeDocument*>(document))
                document->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override {
        closeScriptEditors();
        InstallerPaneTest::TearDown();
    }
};

std::string contentsOf(const fs::path& path) {
    // Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be
    // opened gives an empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST_F(InstallerScriptPaneTest, NewCreatesTheScriptFromTheTemplateAndOpensIt) {
    const fs::path folder = saveDocument();
    Pane& script = pane();
    EXPECT_EQ(script.editButton()->text(), QStringLiteral("New"));
    EXPECT_TRUE(script.editButton()->menu()->actions().isEmpty());

    script.editButton()->click();
    endTurn();
    const fs::path file = folder / "Installer Script.js";
    ASSERT_TRUE(fs::exists(file));
    QFile bundled(QString::fromLatin1(Pane::kInstallerScriptTemplate));
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    EXPECT_EQ(contentsOf(file), bundled.readAll().toStdString());
    ASSERT_TRUE(options().installScript);
    EXPECT_EQ(options().installScript->path, "Installer Script.js");
    EXPECT_EQ(script.editButton()->text(), QStringLiteral("Edit"));
    auto* editor =
        dynamic_cast<ov::CodeDocument*>(ov::DocumentController::shared().documentForPath(file));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->subtitle(), QStringLiteral("Installer Script"));
    EXPECT_EQ(editor->kind(), ov::CodeDocument::CodeDocumentKind::installerScript);

    // Editing again opens the same document; undo forgets the script but keeps the file.
    script.editButton()->click();
    EXPECT_EQ(ov::DocumentController::shared().documentForPath(file), editor);
    undo();
    EXPECT_EQ(options().installScript, std::nullopt);
    EXPECT_EQ(script.editButton()->text(), QStringLiteral("New"));
    // The kept file is what a later New finds and takes over unchanged, as the next test shows
    // with a file of its own.
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(InstallerScriptPaneTest, AnExistingScriptFileIsUsedUnchangedAndAnUnsavedProjectGetsNone) {
    useScriptedDialogs();
    Pane& script = pane();
    // Never saved: the save panel is cancelled and nothing is made.
    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{std::nullopt});
    script.editButton()->click();
    endTurn();
    EXPECT_EQ(options().installScript, std::nullopt);
    EXPECT_TRUE(m_dialogs->unexpected().empty());

    const fs::path folder = saveDocument();
    std::ofstream(folder / "Installer Script.js") << "function mine() {}\n";
    script.editButton()->click();
    endTurn();
    EXPECT_EQ(contentsOf(folder / "Installer Script.js"), "function mine() {}\n");
    ASSERT_TRUE(options().installScript);
    EXPECT_EQ(options().installScript->url(), folder / "Installer Script.js");
}

TEST_F(InstallerScriptPaneTest, SwitchesAndExpressionsCommitAllSixValuesAsShown) {
    Pane& script = pane();
    auto& field = control<QLineEdit>(script, "installCheck_expressionField");
    EXPECT_FALSE(field.isEnabled());
    EXPECT_EQ(field.placeholderText(), QStringLiteral("canInstall()"));

    // A switch turned on with an empty field: an empty expression, the field enabled.
    click(script, "installCheck_enabledSwitch");
    // Three states are told apart: std::nullopt for a switch that is off, "" for one that is on
    // with an empty field, and the text otherwise. The canInstall() seen in the field is a
    // placeholder and is not stored.
    EXPECT_EQ(options().installCheckExpression, "");
    EXPECT_TRUE(field.isEnabled());
    type(script, "installCheck_expressionField", QStringLiteral(" hasEnoughSpace() "));
    EXPECT_EQ(options().installCheckExpression, " hasEnoughSpace() ");

    click(script, "destinations_anyDiskSwitch");
    type(script, "destinations_anyDiskExpressionField", QStringLiteral("false"));
    click(script, "installScript_allowExternalScripts");
    EXPECT_EQ(options().enableAnyDiskDestinationExpression, "false");
    EXPECT_TRUE(options().installScriptAllowsExternalScripts);

    // Off removes the expression, clears and disables the field; undo brings it back.
    click(script, "installCheck_enabledSwitch");
    EXPECT_EQ(options().installCheckExpression, std::nullopt);
    EXPECT_EQ(field.text(), QString());
    EXPECT_FALSE(field.isEnabled());
    // One undo brings back the stored expression and the field's text together, as turning off was
    // a single step.
    undo();
    EXPECT_EQ(options().installCheckExpression, " hasEnoughSpace() ");
    EXPECT_EQ(field.text(), QStringLiteral(" hasEnoughSpace() "));

    // Leaving a field unchanged adds no undo step.
    m_document->undoManager().removeAllActions();
    type(script, "destinations_anyDiskExpressionField", QStringLiteral("false"));
    EXPECT_FALSE(m_document->undoManager().canUndo());
}

TEST_F(InstallerScriptPaneTest, TheEditMenuListsTheDesktopsEditorsForJavaScript) {
    const fs::path folder = saveDocument();
    ov::Workspace::setShared(nullptr); // the desktop's own registry
    // The file itself is not created: the menu needs only the reference.
    options().installScript = PkgFileReference("Installer Script.js", folder);
    Pane& script = pane();
    QStringList titles;
    QAction* fake = nullptr;
    for (QAction* action : script.editButton()->menu()->actions()) {
        titles << action->text();
        if (action->text() == QStringLiteral("Fake Script Editor"))
            fake = action;
    }
    EXPECT_EQ(titles.value(0), QStringLiteral("Edit in External Editor"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Fake Script Editor")))
        << titles.join(", ").toStdString();
    // The shell editor is in the same folder and cache but registered for shell scripts only, so
    // its absence proves that the menu filters by type.
    EXPECT_FALSE(titles.contains(QStringLiteral("Fake Shell Editor")));
    ASSERT_NE(fake, nullptr);

    // The recorder goes in after the menu was read from the desktop's registry, so triggering the
    // entry records a request and starts nothing. The raw pointer is taken before the move and is
    // valid while the recorder stays the shared workspace.
    auto recording = std::make_unique<ov::RecordingWorkspace>();
    ov::RecordingWorkspace* workspace = recording.get();
    ov::Workspace::setShared(std::move(recording));
    fake->trigger();
    ASSERT_EQ(workspace->requests().size(), 1u);
    EXPECT_EQ(workspace->requests()[0].kind, QStringLiteral("openFile"));
    EXPECT_EQ(workspace->requests()[0].first,
              QString::fromStdString((folder / "Installer Script.js").string()));
    EXPECT_EQ(workspace->requests()[0].second, QStringLiteral("fake-script-editor.desktop"));
}

TEST_F(InstallerScriptPaneTest,
       AScriptThatCannotBeReadIsReportedAndHelpTipsOpenBesideTheirButtons) {
    useScriptedDialogs();
    const fs::path folder = saveDocument();
    // No such file is written, so the reference alone makes the button read Edit, and opening is
    // what fails.
    options().installScript = PkgFileReference("Deleted.js", folder);
    Pane& script = pane();
    EXPECT_EQ(script.editButton()->text(), QStringLiteral("Edit"));
    m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
    script.editButton()->click();
    endTurn();
    ASSERT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_dialogs->asked()[0].kind, ov::ScriptedDialogs::Asked::Kind::alert);
    EXPECT_EQ(options().installScript->path, "Deleted.js") << "nothing else changes";
    // Edit must not make the missing file from the template, as New does.
    EXPECT_FALSE(fs::exists(folder / "Deleted.js"));

    for (const char* name :
         {"installScript_helpButton", "installCheck_helpButton", "destinations_helpButton"}) {
        auto& button = control<QToolButton>(script, name);
        button.click();
        // The popover declares no meta-object of its own: find it by its C++ type.
        std::vector<ov::OVCHelpTipPopover*> tips;
        for (QObject* child : button.children()) {
            if (auto* tip = dynamic_cast<ov::OVCHelpTipPopover*>(child))
                tips.push_back(tip);
        }
        ASSERT_EQ(tips.size(), 1u) << name;
        EXPECT_EQ(tips[0]->appearance(), ov::HelpTipAppearance::light) << name;
        EXPECT_FALSE(tips[0]->message().isEmpty()) << name;
        tips[0]->close();
    }
}

TEST_F(InstallerScriptPaneTest, ScreenshotWithTheExample) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    options().installScript =
        PkgFileReference("Installer Script.js", exampleDocument().parent_path());
    options().installCheckExpression = "canInstall()";
    // An empty expression, unlike std::nullopt, shows as a switch that is on with an empty,
    // enabled field.
    options().enableUserFolderDestinationExpression = "";
    Pane& script = pane();
    m_window->resize(1000, 600);
    settle();
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("installer-script-pane")).isEmpty());
    // What the picture shows: the script can be edited, the check's expression is on view and
    // editable, and the user-folder switch is on with its empty expression.
    EXPECT_EQ(script.editButton()->text(), QStringLiteral("Edit"));
    // Having the right text is not enough for the picture: shownWhole fails if the window or a
    // scrolling area cuts the control off.
    EXPECT_TRUE(shownWhole(*script.editButton()));
    auto& check = control<QLineEdit>(script, "installCheck_expressionField");
    EXPECT_EQ(check.text(), QStringLiteral("canInstall()"));
    EXPECT_TRUE(check.isEnabled());
    EXPECT_TRUE(shownWhole(check));
    auto& userFolder = control<QLineEdit>(script, "destinations_userFolderExpressionField");
    EXPECT_TRUE(userFolder.isEnabled());
    EXPECT_EQ(userFolder.text(), QString());
    EXPECT_TRUE(shownWhole(userFolder));
}

} // namespace
} // namespace cw::test
