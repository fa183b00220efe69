/*
 * Stacks a find bar above the text view and sends text, font and theme changes through the
 * highlighter when there is one, or to the view alone for plain text. The highlighter is created
 * in configure(), so that has to run before setText() and updateTheme() for a script to be
 * coloured. The preferences observer is registered earlier, in the constructor; a change posted
 * before configure() therefore reaches only the view.
 */
#include "app/script-editor/code_doc_editor_view_controller.h"

#include "app/script-editor/bash_syntax_highlighter.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/editor_preferences.h"
#include "app/script-editor/find_bar.h"
#include "app/script-editor/javascript_syntax_highlighter.h"
#include "app/script-editor/source_text_view.h"
#include "appkit/appearance.h"
#include "foundation/main_queue.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace ov {

CodeDocEditorViewController::CodeDocEditorViewController(QWidget* parent)
    : QWidget(parent), m_textView(new VXSourceTextView(this)),
      m_findBar(new FindBar(m_textView, this)) {
    OV_ASSERT_MAIN_THREAD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_findBar);
    layout->addWidget(m_textView);
    auto* find = new QAction(QStringLiteral("Find"), this);
    find->setShortcut(QKeySequence::Find);
    // Lets the shortcut work while the focus is in the pane or one of its children, and not
    // elsewhere in the window.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, m_findBar, &FindBar::showFindBar);
    addAction(find);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setMinimumSize(600, 300);
    // The callback captures this, so the token is held as a member to tie the observation to the
    // pane.
    m_preferencesObservation = NotificationCenter::defaultCenter().addObserver(
        kCodeEditorPrefsDidChange, nullptr, std::nullopt,
        [this](const Notification&) { applyEditorPreferences(); });
}

CodeDocEditorViewController::~CodeDocEditorViewController() = default;

void CodeDocEditorViewController::configure(const CodeDocument& document) {
    OV_ASSERT_MAIN_THREAD();
    m_textView->installSidebar();
    m_textView->updateTabStops();
    m_textView->applyLineWrapping();
    switch (document.language()) {
    case CodeDocument::Language::shellScript:
        m_highlighter = new BashSyntaxHighlighter(this);
        break;
    case CodeDocument::Language::javaScript:
        m_highlighter = new JavaScriptSyntaxHighlighter(this);
        break;
    // m_highlighter stays null, which the other methods take as the sign of plain text.
    case CodeDocument::Language::plainText:
        break;
    }
    if (m_highlighter)
        m_highlighter->setTextView(m_textView);
    m_textView->document()->setDocumentMargin(6);
    // Comes after the highlighter is created and attached, because the font and the recolouring go
    // to it as well as to the view.
    applyEditorPreferences();
    updateTheme();
}

void CodeDocEditorViewController::setText(const QString& text) {
    if (m_highlighter && m_highlighter->textView() == m_textView)
        m_highlighter->setText(text);
    else
        m_textView->setPlainText(text);
}

void CodeDocEditorViewController::applyEditorPreferences() {
    OV_ASSERT_MAIN_THREAD();
    const QFont font = editorFontFromPreferences();
    m_textView->setEditorFont(font);
    if (m_highlighter) {
        m_highlighter->setFont(font);
        m_highlighter->rehighlightInSlices();
    }
    m_textView->setWrapsLines(true);
    m_textView->useTabsForIndentation = useTabsFromPreferences();
    m_textView->setSpacesPerTab(tabWidthFromPreferences());
}

bool CodeDocEditorViewController::showsDarkTheme() const {
    OV_ASSERT_MAIN_THREAD();
    switch (m_themeMode) {
    case CodeDocEditorThemeMode::light:
        return false;
    case CodeDocEditorThemeMode::dark:
        return true;
    // Only this mode goes on to ask for the desktop's appearance.
    case CodeDocEditorThemeMode::automatic:
        break;
    }
    return currentAppearance() == Appearance::dark;
}

void CodeDocEditorViewController::updateTheme() {
    OV_ASSERT_MAIN_THREAD();
    const EditorSyntaxTheme& theme =
        showsDarkTheme() ? EditorSyntaxTheme::dark() : EditorSyntaxTheme::light();
    if (m_highlighter) {
        m_highlighter->setTheme(theme);
        m_highlighter->applyTheme();
        return;
    }
    m_textView->setBackgroundColor(theme.backgroundColor, theme.textColor);
}

void CodeDocEditorViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A pane fixed to light or dark does not depend on the desktop's palette, so it keeps its
    // colours when that changes.
    if ((event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::PaletteChange) &&
        m_themeMode == CodeDocEditorThemeMode::automatic && m_highlighter)
        updateTheme();
}

} // namespace ov
