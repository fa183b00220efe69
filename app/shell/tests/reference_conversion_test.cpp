/*
 * Switches all file references of a project between absolute and relative paths through the
 * window's edit commands, and checks the result, the undo steps and the dialogs. Relative paths
 * are resolved against the folder of the saved project file, so one test saves a project first and
 * the other shows that an unsaved one is refused. Both compare lists of paths taken before and
 * after, which works because paths() keeps one entry per reference in a fixed order.
 */
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/scripted_dialogs.h"
#include "foundation/undo_manager.h"

#include <fstream>
#include <unistd.h>

namespace cw::test {
namespace {

namespace fs = std::filesystem;

// Adds a project folder with small files, scripted dialogs and a way to list the references to the
// document window fixture.
class ReferenceConversionTest : public DocumentWindowTest {
protected:
    void SetUp() override {
        DocumentWindowTest::SetUp();
        useScriptedDialogs();
        m_dir = scratchFolder();
        fs::create_directories(m_dir / "project" / "payload");
        // There is deliberately no file called "missing" here, since makeProject() refers to one
        // that does not exist.
        for (const char* name : {"payload/app", "pre", "post", "extra", "built.pkg", "script.js",
                                 "welcome.rtf", "background.png"})
            std::ofstream(m_dir / "project" / name) << "x";
    }

    // Every kind of reference, relative to the project folder; one without a path and one
    // whose file is not there (its path still resolves).
    void makeProject() {
        PkgInstaller& installer = m_document->installer();
        PkgComponent component = makeComponent("A", {});
        // The identifiers f1 to f3 are given by hand, so that a test can tell whether a conversion
        // kept the file entries or made new ones.
        component.files.emplace_back("f1", PkgFileReference("payload/app"), "/Applications");
        component.files.emplace_back("f2", PkgFileReference(), "/Applications");
        component.files.emplace_back("f3", PkgFileReference("missing"), "/Applications");
        component.preInstallScript = PkgFileReference("pre");
        component.postInstallScript = PkgFileReference("post");
        component.extraFiles = {PkgFileReference("extra")};
        component.builtPackageFile = PkgFileReference("built.pkg");
        installer.setComponents({component});
        installer.options.installScript = PkgFileReference("script.js");
        installer.welcomeContent.locales = {"en"};
        installer.welcomeContent.fileByLocale["en"] = PkgFileReference("welcome.rtf");
        installer.windowOptions.backgroundImageFile = PkgFileReference("background.png");
        m_document->saveToFile(m_dir / "project" / "P.cratewright",
                               ov::Document::SaveOperation::saveAs);
        // Clears the steps from building the project, so that the undo count starts at zero for
        // the conversions.
        m_document->undoManager().removeAllActions();
    }
    // The paths of every reference, in the model's order.
    [[nodiscard]] std::vector<std::string> paths() const {
        std::vector<std::string> all;
        // forEachFileReference hands out references that can be changed, so this const method
        // walks a copy of the model.
        std::unique_ptr<PkgInstaller> copy = m_document->installer().copy();
        copy->forEachFileReference([&all](PkgFileReference& reference) {
            // A reference without a path still gets an entry; leaving it out would shift the ones
            // after it.
            all.push_back(reference.path ? *reference.path : std::string("<none>"));
        });
        return all;
    }

    fs::path m_dir;
};

// Makes three conversions, to absolute, to absolute again and to relative, then walks back and
// forth through their undo steps.
TEST_F(ReferenceConversionTest, EveryReferenceChangesFormAsOneUndoStep) {
    makeProject();
    openWindow();
    const std::string uid = m_document->installer().uid();
    const std::vector<std::string> relative = paths();
    const std::string root = (m_dir / "project").lexically_normal().string();
    std::vector<std::string> absolute;
    for (const std::string& path : relative)
        absolute.push_back(path == "<none>" ? path : root + "/" + path);

    m_window->editCommands().changeAllFileReferences(true);
    EXPECT_EQ(paths(), absolute);
    EXPECT_EQ(m_document->installer().uid(), uid);
    EXPECT_EQ(m_document->installer().components().front().files.at(1).uid, "f2");

    // Already absolute: nothing changes, yet the step is there.
    ov::UndoManager::endAutomaticGroups();
    m_window->editCommands().changeAllFileReferences(true);
    EXPECT_EQ(paths(), absolute);
    // Ending the automatic group after each conversion keeps them apart; otherwise they could
    // merge into one step and the count of 2 would fail.
    ov::UndoManager::endAutomaticGroups();
    EXPECT_EQ(m_document->undoManager().undoCount(), 2u);

    m_window->editCommands().changeAllFileReferences(false);
    EXPECT_EQ(paths(), relative);
    ov::UndoManager::endAutomaticGroups();
    // This takes back the third conversion, so the paths are absolute again. The next undo takes
    // back the one that changed nothing, and the last returns to relative paths.
    m_document->undoManager().undo();
    EXPECT_EQ(paths(), absolute);
    m_document->undoManager().undo();
    m_document->undoManager().undo();
    EXPECT_EQ(paths(), relative);
    m_document->undoManager().redo();
    EXPECT_EQ(paths(), absolute);
    EXPECT_EQ(m_document->installer().uid(), uid);
    EXPECT_TRUE(m_dialogs->asked().empty());
}

// makeProject() is not called, so the document has no file and there is no folder to make paths
// relative to.
TEST_F(ReferenceConversionTest, AnUntitledProjectOnlyGetsAnAlert) {
    m_document->undoManager().removeAllActions();
    openWindow();
    const std::vector<std::string> before = paths();
    // The answer has to be waiting before the command runs, as the alert appears during the call.
    m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
    m_window->editCommands().changeAllFileReferences(false);
    ASSERT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_dialogs->asked()[0].text, QStringLiteral("Save the document first."));
    // The alert stands alone instead of being attached to the window, although the window is open.
    EXPECT_FALSE(m_dialogs->asked()[0].sheet);
    EXPECT_EQ(paths(), before);
    ov::UndoManager::endAutomaticGroups();
    EXPECT_FALSE(m_document->undoManager().canUndo());
}

} // namespace
} // namespace cw::test
