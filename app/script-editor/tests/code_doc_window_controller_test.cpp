/*
 * Opens small scripts from a temporary folder as code documents and checks the windows they get.
 * The window tests cover the toolbar, sidebar and highlighter for each kind of document, the theme
 * switch, and screenshots in light and dark; the last test drives the find bar. They share two
 * sample scripts and openScript(), and they reach the view and editor through the document's
 * window controller. Several expected values are character positions or block numbers in the
 * samples, so a change to a sample's text can break them.
 */
#include "app/script-editor/bash_syntax_highlighter.h"
#include "app/script-editor/code_doc_editor_view_controller.h"
#include "app/script-editor/code_doc_window_controller.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/editor_syntax_theme.h"
#include "app/script-editor/find_bar.h"
#include "app/script-editor/is_sidebar_view_controller.h"
#include "app/script-editor/javascript_syntax_highlighter.h"
#include "app/script-editor/source_sidebar_view.h"
#include "app/script-editor/source_text_view.h"
#include "appkit/tests/screenshot.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ov::CodeDocument;
using Kind = CodeDocument::CodeDocumentKind;

// Includes a here-document, quoted strings and parameter expansions for the highlighter. Position
// 12 is used by the theme test: the first line takes 0 to 9 with its line break, so 12 is the P of
// "Post-install", inside the comment.
const char* const kShellScript = R"(#!/bin/sh
# Post-install: register the helper and restart it.
set -e

HELPER="$DSTROOT/Library/Helpers/cratewright-helper"
if [ -x "$HELPER" ]; then
    launchctl bootout system/com.example.helper 2>/dev/null || true
fi

cat > /tmp/helper.conf <<EOF
interval=30
user=$USER
EOF

for file in "$INSTALLER_PAYLOAD_DIR"/*.plist; do
    echo "installed ${file##*/}"
done
exit 0
)";

// The opening comment and the template literal both run over a line end, so their colouring
// depends on state carried from one block to the next.
const char* const kJavaScript = R"(/* Installation checks
   run by the installer before it shows its panes. */
function installationCheck() {
    var version = system.version.ProductVersion;
    if (system.compareVersions(version, '10.15') < 0) {
        my.result.message = `This package needs macOS 10.15
or newer.`;
        return false;
    }
    return true; // 0x1F, 1.5e-3
}
)";

// Writes the text to a file, opens it as the given kind and makes its window controllers, without
// showing a window. Callers declare the folder before the document, so the document is destroyed
// first, while its file still exists.
std::unique_ptr<CodeDocument> openScript(const fs::path& folder, const char* name, const char* text,
                                         Kind kind) {
    ov::test::writeFile(folder / name, text);
    auto document = CodeDocument::open(folder / name, kind);
    document->makeWindowControllers();
    return document;
}

TEST(CodeDocWindowController, ToolbarAndSidebarFollowTheKind) {
    ov::test::TemporaryFolder folder;
    auto install = openScript(folder.path(), "postinstall.sh", kShellScript, Kind::installScript);
    ov::CodeDocWindowController* window = install->windowController();
    EXPECT_EQ(window->toolbarItemIdentifiers(),
              QStringList({"CodeDoc.themeSelection", "flexibleSpace", "inspectorTrackingSeparator",
                           "flexibleSpace", "CodeDoc.sidebarToggler"}));
    EXPECT_NE(window->splitViewController()->sidebarViewController(), nullptr);
    // The cast gives null for any other highlighter class, so this checks which language was
    // chosen as well as that a highlighter exists.
    EXPECT_NE(dynamic_cast<ov::BashSyntaxHighlighter*>(window->editor()->textHighlighter()),
              nullptr);
    EXPECT_EQ(window->size(), QSize(840, 800));
    EXPECT_EQ(window->toolbarThemePopup()->currentText(), QStringLiteral("Auto"));

    auto installer = openScript(folder.path(), "check.js", kJavaScript, Kind::installerScript);
    ov::CodeDocWindowController* other = installer->windowController();
    EXPECT_EQ(other->toolbarItemIdentifiers(),
              QStringList({"CodeDoc.editorFont", "CodeDoc.editorIndenting",
                           "CodeDoc.themeSelection", "flexibleSpace"}));
    // An installer script has no reference sidebar, which is also why its toolbar lacks the
    // toggler and the tracking separator.
    EXPECT_EQ(other->splitViewController()->sidebarViewController(), nullptr);
    EXPECT_NE(dynamic_cast<ov::JavaScriptSyntaxHighlighter*>(other->editor()->textHighlighter()),
              nullptr);
    // The language comes from the file, not the kind.
    auto jsInstall = openScript(folder.path(), "pre.JS", "x", Kind::installScript);
    // The upper-case extension shows that the match ignores case, and the install-script kind
    // shows that the kind does not force shell colouring.
    EXPECT_NE(dynamic_cast<ov::JavaScriptSyntaxHighlighter*>(
                  jsInstall->windowController()->editor()->textHighlighter()),
              nullptr);
}

TEST(CodeDocWindowController, ThemePopupSwitchesTheColoursOfTextAndRuler) {
    ov::test::TemporaryFolder folder;
    auto document = openScript(folder.path(), "a.sh", kShellScript, Kind::installerScript);
    ov::CodeDocWindowController* window = document->windowController();
    ov::VXSourceTextView* view = window->textView();
    // Index 2 is dark and index 1 is light. Dark goes first and light second, so the light checks
    // can pass only if the second switch really recolours the page and the text.
    window->themePopupChanged(2);
    EXPECT_EQ(window->editor()->themeMode(), ov::CodeDocEditorThemeMode::dark);
    EXPECT_EQ(view->palette().color(QPalette::Base), ov::EditorSyntaxTheme::dark().backgroundColor);
    EXPECT_EQ(view->sidebar()->backgroundColor(), ov::EditorSyntaxTheme::dark().backgroundColor);
    EXPECT_EQ(view->sidebar()->borderColor(), ov::EditorSyntaxTheme::dark().borderColor);
    EXPECT_EQ(ov::test::colorAt(*view->document(), 12), ov::EditorSyntaxTheme::dark().commentColor);
    window->themePopupChanged(1);
    EXPECT_EQ(view->palette().color(QPalette::Base),
              ov::EditorSyntaxTheme::light().backgroundColor);
    EXPECT_EQ(ov::test::colorAt(*view->document(), 12),
              ov::EditorSyntaxTheme::light().commentColor);
    // An index outside the popup's choices is ignored, so the mode stays at light from the call
    // before.
    window->themePopupChanged(7);
    EXPECT_EQ(window->editor()->themeMode(), ov::CodeDocEditorThemeMode::light);
    EXPECT_FALSE(document->isDocumentEdited()) << "colouring is no edit";
}

TEST(CodeDocWindowController, SidebarToggleHidesAndShowsTheReference) {
    ov::test::TemporaryFolder folder;
    auto document = openScript(folder.path(), "a.sh", kShellScript, Kind::installScript);
    ov::CodeDocWindowController* window = document->windowController();
    // isVisible() is true only when the parents are shown as well, so the window has to be on
    // screen before the sidebar is tested.
    window->show();
    ov::ISSidebarViewController* sidebar = window->splitViewController()->sidebarViewController();
    EXPECT_TRUE(sidebar->isVisible());
    window->toggleSidebar();
    EXPECT_FALSE(sidebar->isVisible());
    window->toggleSidebar();
    EXPECT_TRUE(sidebar->isVisible());
    window->hide();
}

// Light and dark windows of both kinds, kept as screenshots under the build folder.
TEST(CodeDocWindowController, ScreenshotsInLightAndDark) {
    ov::test::TemporaryFolder folder;
    // The palette belongs to the whole application, so it is saved here and put back after the
    // loop; otherwise later tests would run with the last shot's dark one.
    const QPalette original = QApplication::palette();
    struct Shot {
        const char* name;
        const char* file;
        const char* text;
        Kind kind;
        int themeIndex;
        bool dark;
    };
    for (const Shot& shot : {Shot{"script-window-install-light", "postinstall.sh", kShellScript,
                                  Kind::installScript, 1, false},
                             Shot{"script-window-install-dark", "postinstall.sh", kShellScript,
                                  Kind::installScript, 2, true},
                             Shot{"script-window-javascript-light", "check.js", kJavaScript,
                                  Kind::installerScript, 1, false},
                             Shot{"script-window-javascript-dark", "check.js", kJavaScript,
                                  Kind::installerScript, 2, true}}) {
        QApplication::setPalette(shot.dark ? ov::test::darkPalette() : ov::test::lightPalette());
        auto document = openScript(folder.path(), shot.file, shot.text, shot.kind);
        ov::CodeDocWindowController* window = document->windowController();
        // Sets the editor's theme directly; the next line makes the popup show the same choice in
        // the picture.
        window->themePopupChanged(shot.themeIndex);
        window->toolbarThemePopup()->setCurrentIndex(shot.themeIndex);
        window->show();
        QTextCursor cursor = window->textView()->textCursor();
        // Places the caret four characters into the sixth line, as block numbers start at 0. In
        // the shell sample that is just after "if [", which puts the current-line band in the
        // picture away from the top.
        cursor.setPosition(window->textView()->document()->findBlockByNumber(5).position() + 4);
        window->textView()->setTextCursor(cursor);
        // Null for the installer-script shots, which have no sidebar.
        if (auto* sidebar = window->splitViewController()->sidebarViewController())
            sidebar->selectRow(15);
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        const QString saved = ov::test::saveScreenshot(*window, QString::fromUtf8(shot.name));
        EXPECT_FALSE(saved.isEmpty()) << shot.name;
        // Read back from disk, so the checks below apply to the file that was saved and not just
        // to the window.
        const QImage image(saved);
        EXPECT_EQ(image.size(), QSize(840, 800)) << shot.name;
        // The script's text is drawn in the chosen theme: a dark page for the dark one.
        const QWidget* page = window->textView()->viewport();
        // Samples a point 4 pixels in from the page's bottom right corner, clear of the short
        // sample text. It is mapped to window coordinates because the picture shows the whole
        // window. Lightness runs from 0 to 255, so 128 splits dark from light.
        const QPoint inPage = page->mapTo(window, QPoint(page->width() - 4, page->height() - 4));
        EXPECT_EQ(image.pixelColor(inPage).lightness() < 128, shot.dark) << shot.name;
        window->hide();
    }
    QApplication::setPalette(original);
}

} // namespace

namespace {

// The two matches start at 0 and 9: "echo one" takes eight characters and its line break one. The
// steps go 0, 9, then round to 0, and searching backwards from there wraps to 9.
TEST(FindBar, FindsForwardAndBackWrappingRoundTheEnd) {
    ov::test::TemporaryFolder folder;
    auto document = openScript(folder.path(), "a.sh", "echo one\necho two\n", Kind::installScript);
    ov::CodeDocEditorViewController* editor = document->windowController()->editor();
    ov::FindBar* bar = editor->findBar();
    // Uses isHidden(), which reports the bar's own state; the window is never shown in this test,
    // so isVisible() would be false even with the bar open.
    EXPECT_TRUE(bar->isHidden());
    bar->showFindBar();
    EXPECT_FALSE(bar->isHidden());
    bar->field()->setText(QStringLiteral("echo"));
    ASSERT_TRUE(bar->findNext());
    EXPECT_EQ(editor->textView()->textCursor().selectionStart(), 0);
    ASSERT_TRUE(bar->findNext());
    EXPECT_EQ(editor->textView()->textCursor().selectionStart(), 9);
    ASSERT_TRUE(bar->findNext()) << "wraps round";
    EXPECT_EQ(editor->textView()->textCursor().selectionStart(), 0);
    ASSERT_TRUE(bar->findNext(true));
    EXPECT_EQ(editor->textView()->textCursor().selectionStart(), 9);
    bar->field()->setText(QStringLiteral("three"));
    // A failed search returns false and leaves the last match selected, so the start is still 9.
    EXPECT_FALSE(bar->findNext());
    EXPECT_EQ(editor->textView()->textCursor().selectionStart(), 9) << "selection kept";
    EXPECT_FALSE(document->isDocumentEdited());
}

} // namespace
