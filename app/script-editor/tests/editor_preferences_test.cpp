/*
 * Checks how the script editor reads its font, tab width and tabs-or-spaces choice from the user
 * defaults, and how a change made in one window reaches the others. Values are either stored
 * directly in UserDefaults::standard() or changed through a window controller, then read back from
 * the preference functions, the text views and the indentation menu. The defaults are shared by
 * the whole process, so the fixture clears these preferences around each test.
 */
#include "app/script-editor/code_doc_editor_view_controller.h"
#include "app/script-editor/code_doc_window_controller.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/editor_preferences.h"
#include "app/script-editor/source_text_view.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"
#include "test_support.h"

#include <QFontDatabase>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace fs = std::filesystem;
using ov::CodeDocument;
using ov::UserDefaults;

class EditorPreferences : public ::testing::Test {
protected:
    // Clearing beforehand as well as afterwards keeps a test independent of values left by code
    // outside this fixture.
    void SetUp() override { ov::test::clearEditorPreferences(); }
    void TearDown() override { ov::test::clearEditorPreferences(); }

    // The file lies in the fixture's folder, which outlives the returned document because the
    // tests hold that document in a local variable. The window is made here, so windowController()
    // can be used at once.
    std::unique_ptr<CodeDocument> openScript(const char* name,
                                             CodeDocument::CodeDocumentKind kind) {
        const fs::path path = m_folder.path() / name;
        ov::test::writeFile(path, "echo $HOME\n");
        auto document = CodeDocument::open(path, kind);
        document->makeWindowControllers();
        return document;
    }

    ov::test::TemporaryFolder m_folder;
};

// This is the font expected when the preferred family is not installed.
QFont fixedFont(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(size);
    return font;
}

TEST_F(EditorPreferences, AbsentOrUnusableValuesGiveTheDefaults) {
    // Monaco is not installed on every system, so the expected family depends on the machine
    // running the test.
    const bool hasMonaco = QFontDatabase::families().contains(QStringLiteral("Monaco"));
    const QFont font = ov::editorFontFromPreferences();
    EXPECT_EQ(font.family(), hasMonaco ? QStringLiteral("Monaco") : fixedFont(13).family());
    EXPECT_EQ(font.pointSizeF(), 13.0);
    EXPECT_TRUE(ov::useTabsFromPreferences());
    EXPECT_EQ(ov::tabWidthFromPreferences(), 4);

    UserDefaults& defaults = UserDefaults::standard();
    // The integers 8 and 2 are taken as stored. The integer 3 is no offered width and the string
    // "8" has the wrong type, so both read as 4.
    const std::vector<std::pair<ov::PlistValue, int>> widths = {{ov::PlistValue(3), 4},
                                                                {ov::PlistValue(8), 8},
                                                                {ov::PlistValue(2), 2},
                                                                {ov::PlistValue("8"), 4},
                                                                {ov::PlistValue(4.0), 4}};
    for (const auto& [stored, read] : widths) {
        defaults.set(ov::kCodeEditorTabWidthKey, stored);
        EXPECT_EQ(ov::tabWidthFromPreferences(), read);
    }
    defaults.set(ov::kCodeEditorFontSizeKey, ov::PlistValue("large"));
    EXPECT_EQ(ov::editorFontFromPreferences().pointSizeF(), 13.0);
    // Name and size fall back separately: an unknown family gives the system's fixed font but
    // keeps the stored 17 points.
    defaults.set(ov::kCodeEditorFontNameKey, ov::PlistValue("No Such Font Family"));
    defaults.set(ov::kCodeEditorFontSizeKey, ov::PlistValue(17.0));
    EXPECT_EQ(ov::editorFontFromPreferences().family(), fixedFont(17).family());
    EXPECT_EQ(ov::editorFontFromPreferences().pointSizeF(), 17.0);
    defaults.set(ov::kCodeEditorUseTabsKey, ov::PlistValue(false));
    EXPECT_FALSE(ov::useTabsFromPreferences());
}

TEST_F(EditorPreferences, AChangeInOneWindowReachesEveryOpenWindow) {
    auto first = openScript("a.sh", CodeDocument::CodeDocumentKind::installerScript);
    auto second = openScript("b.js", CodeDocument::CodeDocumentKind::installerScript);
    ov::CodeDocWindowController* one = first->windowController();
    ov::CodeDocWindowController* two = second->windowController();
    EXPECT_TRUE(one->textView()->useTabsForIndentation);
    EXPECT_EQ(two->textView()->spacesPerTab(), 4);

    // Just the first window is told. The second has to follow through the shared preferences, with
    // no call made on it. Tabs start out on, so one toggle turns them off.
    one->setTabWidth(8);
    one->toggleUseTabs();
    EXPECT_EQ(two->textView()->spacesPerTab(), 8);
    EXPECT_FALSE(two->textView()->useTabsForIndentation);
    EXPECT_FALSE(one->textView()->useTabsForIndentation);

    // The other window's menu shows the new check marks when it opens.
    two->menuWillOpen();
    QMenu* menu = two->codeEditorIndentationMenu();
    // The menu is addressed by position: entry 0 is the tabs switch and entry 2 holds the submenu
    // of widths.
    EXPECT_FALSE(menu->actions().at(0)->isChecked());
    QMenu* widths = menu->actions().at(2)->menu();
    ASSERT_NE(widths, nullptr);
    for (QAction* entry : widths->actions())
        EXPECT_EQ(entry->isChecked(), entry->data().toInt() == 8) << entry->text().toStdString();

    // The argument is a step and not a size: 13 + 3 = 16 points.
    one->changeFontSize(3);
    EXPECT_EQ(two->textView()->font().pointSizeF(), 16.0);
}

TEST_F(EditorPreferences, FontSizeStepsStayBetween8And48) {
    auto document = openScript("a.sh", CodeDocument::CodeDocumentKind::installerScript);
    ov::CodeDocWindowController* window = document->windowController();
    UserDefaults::standard().set(ov::kCodeEditorFontSizeKey, ov::PlistValue(48.0));
    // Segment 2 enlarges and segment 1 reduces by one point. At 48 a further step up stays at 48,
    // and the next step down gives 47.
    window->fontSegmentChanged(2);
    EXPECT_EQ(ov::editorFontFromPreferences().pointSizeF(), 48.0);
    window->fontSegmentChanged(1);
    EXPECT_EQ(ov::editorFontFromPreferences().pointSizeF(), 47.0);
    UserDefaults::standard().set(ov::kCodeEditorFontSizeKey, ov::PlistValue(8.0));
    // At the lower end the step from 8 to 7 is refused, in the stored preference and in the view
    // alike.
    window->fontSegmentChanged(1);
    EXPECT_EQ(ov::editorFontFromPreferences().pointSizeF(), 8.0);
    EXPECT_EQ(window->textView()->font().pointSizeF(), 8.0);
}

TEST_F(EditorPreferences, AStoredTabWidthOf3ChecksTheEntryFor4) {
    // The value is stored before the window exists, so the menu's first state is tested without
    // menuWillOpen(). The check mark follows the width in effect, 4, and not the stored 3.
    UserDefaults::standard().set(ov::kCodeEditorTabWidthKey, ov::PlistValue(3));
    auto document = openScript("a.js", CodeDocument::CodeDocumentKind::installerScript);
    QMenu* widths =
        document->windowController()->codeEditorIndentationMenu()->actions().at(2)->menu();
    for (QAction* entry : widths->actions())
        EXPECT_EQ(entry->isChecked(), entry->data().toInt() == 4) << entry->text().toStdString();
}

} // namespace
