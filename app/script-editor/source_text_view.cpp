/*
 * Edits script text in a plain text widget, sending command keys through rules that work on
 * strings. handleCommandKey() copies the touched lines out with selectedLines(), asks a rule for
 * an edit or a caret, and maps the answer back to document positions through the lines' offset;
 * applyEdit() does the rewrite. Setters store a value, then push it to the layout, the tab stops
 * or the viewport. Cursor moves and text changes both lead to handleSidebarUpdate(), which
 * refreshes the ruler, if there is one, and the current-line band.
 */
#include "app/script-editor/source_text_view.h"

#include "app/script-editor/hanging_indent_layout.h"
#include "app/script-editor/source_sidebar_view.h"
#include "foundation/main_queue.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <cmath>

namespace ov {

VXSourceTextView::VXSourceTextView(QWidget* parent)
    : QPlainTextEdit(parent),
      m_fontForAdvancement(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    OV_ASSERT_MAIN_THREAD();
    m_fontForAdvancement.setPointSizeF(12);
    // A document of our own whose layout can indent wrapped lines.
    auto* ownDocument = new QTextDocument(this);
    // The layout goes in before setDocument(), because QPlainTextEdit accepts only a document
    // whose layout is a QPlainTextDocumentLayout. updateTabStops() below uses m_layout too, so it
    // has to run after this.
    m_layout = new HangingIndentLayout(ownDocument);
    ownDocument->setDocumentLayout(m_layout);
    setDocument(ownDocument);
    QColor band = palette().color(QPalette::Highlight);
    band.setAlphaF(0.2f);
    m_currentLineColor = band;
    updateTabStops();
    // Scripts are plain text: a pasted rich text arrives as its characters.
    setTabChangesFocus(false);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &VXSourceTextView::handleSidebarUpdate);
    connect(this, &QPlainTextEdit::textChanged, this, &VXSourceTextView::handleSidebarUpdate);
    // Keeps the ruler in step with the text: a scroll moves its pixels by the same dy, and a plain
    // repaint request refreshes the same rows across the ruler's whole width.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (!m_sidebar)
            return;
        if (dy != 0)
            m_sidebar->scroll(0, dy);
        else
            m_sidebar->update(0, rect.y(), m_sidebar->width(), rect.height());
    });
}

void VXSourceTextView::setWrapsLines(bool wraps) {
    OV_ASSERT_MAIN_THREAD();
    m_wrapsLines = wraps;
    applyLineWrapping();
}

void VXSourceTextView::setIndentWrappedLines(bool indent) {
    OV_ASSERT_MAIN_THREAD();
    m_indentWrappedLines = indent;
    updateTabStops();
}

void VXSourceTextView::setWrappedLineIndentSpaces(int spaces) {
    OV_ASSERT_MAIN_THREAD();
    m_wrappedLineIndentSpaces = spaces;
    updateTabStops();
}

// The value is stored as given, so spacesPerTab() reports exactly what was set; the lower limit of
// 1 is applied in updateTabStops() when the distance is measured.
void VXSourceTextView::setSpacesPerTab(int spaces) {
    OV_ASSERT_MAIN_THREAD();
    m_spacesPerTab = spaces;
    updateTabStops();
}

void VXSourceTextView::setFontForAdvancement(const QFont& font) {
    OV_ASSERT_MAIN_THREAD();
    m_fontForAdvancement = font;
    updateTabStops();
}

void VXSourceTextView::setShouldHighlightCurrentLine(bool highlight) {
    OV_ASSERT_MAIN_THREAD();
    m_highlightCurrentLine = highlight;
    viewport()->update();
}

void VXSourceTextView::setCurrentLineHighlightColor(const QColor& color) {
    OV_ASSERT_MAIN_THREAD();
    m_currentLineColor = color;
    viewport()->update();
}

// Also replaces the font given to setFontForAdvancement(), so a caller that wants a different
// measuring font has to set it after this call.
void VXSourceTextView::setEditorFont(const QFont& font) {
    OV_ASSERT_MAIN_THREAD();
    setFont(font);
    document()->setDefaultFont(font);
    m_fontForAdvancement = font;
    updateTabStops();
}

void VXSourceTextView::setBackgroundColor(const QColor& background, const QColor& text) {
    OV_ASSERT_MAIN_THREAD();
    // Works on a copy of the current palette, so the roles other than Base and Text keep their
    // colours.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, background);
    colours.setColor(QPalette::Text, text);
    setPalette(colours);
    viewport()->update();
}

bool VXSourceTextView::endsWithLineBreak() const {
    OV_ASSERT_MAIN_THREAD();
    const QTextDocument* text = document();
    if (text->isEmpty())
        return true;
    // A block's length counts its separator, so an empty last block has length 1. "a\n" makes the
    // blocks "a" and "", which gives true; "a" alone has length 2, which gives false.
    return text->lastBlock().length() == 1 && text->blockCount() > 1;
}

int VXSourceTextView::lineCount() const {
    OV_ASSERT_MAIN_THREAD();
    // The empty line after a final line break is a block of its own.
    return std::max(document()->blockCount(), 1);
}

int VXSourceTextView::currentLineNumber() const {
    OV_ASSERT_MAIN_THREAD();
    return textCursor().blockNumber() + 1;
}

void VXSourceTextView::installSidebar() {
    OV_ASSERT_MAIN_THREAD();
    if (m_sidebar)
        return;
    // A child made after its parent is on screen stays hidden until it is shown, hence the
    // explicit show(). Later calls return early, so there is one ruler per view.
    m_sidebar = new VXSourceSidebarView(this);
    m_sidebar->show();
    m_sidebar->updateThickness();
}

void VXSourceTextView::handleSidebarUpdate() {
    OV_ASSERT_MAIN_THREAD();
    if (m_sidebar) {
        // The width comes first, since a new line can add a digit, and the repaint then uses the
        // new width.
        m_sidebar->updateThickness();
        m_sidebar->update();
    }
    // The whole viewport is repainted because the band may have left one line for another, and
    // both need drawing.
    viewport()->update();
}

void VXSourceTextView::applyLineWrapping() {
    OV_ASSERT_MAIN_THREAD();
    setLineWrapMode(m_wrapsLines ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(m_wrapsLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Comes after the wrap mode, which updateWrapWidth() reads back, and after the scroll bar
    // policy.
    updateWrapWidth();
    handleSidebarUpdate();
}

void VXSourceTextView::updateWrapWidth() {
    m_layout->setWrapWidth(lineWrapMode() == QPlainTextEdit::WidgetWidth ? viewport()->width() : 0);
}

void VXSourceTextView::updateTabStops() {
    OV_ASSERT_MAIN_THREAD();
    // Counts below 1 are raised to 1, so the tab distance stays a whole space or more. With a
    // space 7.5 wide, 4 spaces give 30 and 0 spaces give 7.5.
    const int n = std::max(m_spacesPerTab, 1);
    const double space = QFontMetricsF(m_fontForAdvancement).horizontalAdvance(QLatin1Char(' '));
    setTabStopDistance(n * space);
    const int k = std::max(m_wrappedLineIndentSpaces, 0);
    m_layout->setIndent(m_indentWrappedLines ? k * space : 0);
    handleSidebarUpdate();
}

void VXSourceTextView::shiftLinesRight() {
    OV_ASSERT_MAIN_THREAD();
    shiftLines(1);
}

void VXSourceTextView::shiftLinesLeft() {
    OV_ASSERT_MAIN_THREAD();
    shiftLines(-1);
}

// Positive levels indent and negative ones outdent. When the rule returns no edit, the document is
// left alone and no undo step is made.
void VXSourceTextView::shiftLines(int levels) {
    OV_ASSERT_MAIN_THREAD();
    if (isReadOnly())
        return;
    const SelectedLines lines = selectedLines();
    if (auto edit = shiftLinesEdit(lines.text, lines.selection, indentationSettings(), levels))
        applyLinesEdit(lines, *edit);
}

// Copies whole blocks from the one holding the selection's start to the one holding its end. In
// "ab\ncd\nef" with the caret at 4, the offset is 3, the text is "cd\n" and the selection is {1,
// 0}.
VXSourceTextView::SelectedLines VXSourceTextView::selectedLines() const {
    const TextSelection current = selection();
    const QTextBlock first = document()->findBlock(current.location);
    const QTextBlock last = document()->findBlock(current.location + current.length);
    SelectedLines lines;
    lines.offset = first.position();
    lines.selection = {current.location - lines.offset, current.length};
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        lines.text += block.text();
        // The last touched line keeps its line break too, unless it is the document's last block,
        // which has none.
        if (block.next().isValid())
            lines.text += QLatin1Char('\n');
        if (block == last)
            break;
    }
    // As the document's plain text reads them.
    for (QChar& unit : lines.text) {
        if (unit == QChar::Nbsp)
            unit = QLatin1Char(' ');
        else if (unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator)
            unit = QLatin1Char('\n');
    }
    return lines;
}

// Takes the edit by value because it shifts it. Only the two positions move; lengths are the same
// in both coordinates. With offset 3, a start of 1 becomes 4.
void VXSourceTextView::applyLinesEdit(const SelectedLines& lines, TextEdit edit) {
    edit.start += lines.offset;
    edit.selection.location += lines.offset;
    applyEdit(edit);
}

IndentationSettings VXSourceTextView::indentationSettings() const {
    OV_ASSERT_MAIN_THREAD();
    return {useTabsForIndentation, m_spacesPerTab, autoIndentOnReturn};
}

TextSelection VXSourceTextView::selection() const {
    OV_ASSERT_MAIN_THREAD();
    const QTextCursor cursor = textCursor();
    // Start and end are already in order, so the length is never negative, but which end holds the
    // caret is lost; selectionMovementDirection carries that for the soft-tab rules.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void VXSourceTextView::select(TextSelection selection, SelectionMovementDirection direction) {
    QTextCursor cursor = textCursor();
    const int start = selection.location;
    const int end = selection.location + selection.length;
    // Upstream puts the anchor at the end and the caret at the start, so that a further
    // Shift-arrow moves the start. The other directions leave the caret at the end.
    if (direction == SelectionMovementDirection::upstream) {
        cursor.setPosition(end);
        cursor.setPosition(start, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void VXSourceTextView::applyEdit(const TextEdit& edit) {
    OV_ASSERT_MAIN_THREAD();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(edit.start);
    cursor.setPosition(edit.start + edit.length, QTextCursor::KeepAnchor);
    if (edit.text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(edit.text);
    cursor.endEditBlock();
    // Runs after the rewrite, because edit.selection is given in positions of the new text.
    select(edit.selection, SelectionMovementDirection::downstream);
    handleSidebarUpdate();
}

bool VXSourceTextView::handleCommandKey(QKeyEvent* event) {
    // Keypad and group-switch flags are dropped, so Enter on the keypad counts as a plain key.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool plain = modifiers == Qt::NoModifier;
    const bool shifted = modifiers == Qt::ShiftModifier;
    // Sorts out ordinary typing before selectedLines() copies any text, so those keys cost nothing
    // extra here.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        break;
    default:
        return false; // typing: no rule applies
    }
    const SelectedLines lines = selectedLines();
    const QString& text = lines.text;
    const TextSelection current = lines.selection;
    const IndentationSettings settings = indentationSettings();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift-Return too: a script wants a line feed, not a line separator.
        if (!plain && !shifted)
            return false;
        applyLinesEdit(lines, insertNewlineEdit(text, current, settings));
        return true;
    case Qt::Key_Tab:
        if (!plain)
            return false;
        applyLinesEdit(lines, insertTabEdit(text, current, settings));
        return true;
    case Qt::Key_Backtab:
        // Shift-Tab arrives from Qt as Backtab, with Shift still set, so no plain check is made.
        // shiftLines() collects the lines again for itself.
        shiftLines(-1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = event->key() == Qt::Key_Left;
        if (plain) {
            const auto caret = left ? softTabMoveLeft(text, current, settings)
                                    : softTabMoveRight(text, current, settings);
            // No caret means that no soft tab applies here, and Qt's own one-character move runs
            // instead.
            if (!caret)
                return false;
            select({*caret + lines.offset, 0}, SelectionMovementDirection::either);
            handleSidebarUpdate();
            return true;
        }
        if (!shifted)
            return false;
        const auto change =
            left ? softTabExtendLeft(text, current, selectionMovementDirection, settings)
                 : softTabExtendRight(text, current, selectionMovementDirection, settings);
        if (!change)
            return false;
        // Remembered for the next Shift-arrow, which needs to know which end of the selection is
        // moving.
        selectionMovementDirection = change->direction;
        TextSelection moved = change->selection;
        moved.location += lines.offset;
        select(moved, change->direction);
        return true;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        // Combinations with a modifier, such as deleting a word, are left to Qt.
        if (!plain)
            return false;
        const auto edit = event->key() == Qt::Key_Backspace
                              ? softTabDeleteBackward(text, current, settings)
                              : softTabDeleteForward(text, current, settings);
        if (!edit)
            return false;
        applyLinesEdit(lines, *edit);
        return true;
    }
    default:
        return false;
    }
}

void VXSourceTextView::keyPressEvent(QKeyEvent* event) {
    // A read-only view skips the rules altogether, so arrows and other keys get Qt's standard
    // handling.
    if (!isReadOnly() && handleCommandKey(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

int VXSourceTextView::lineHeight() const {
    // Rounded up, so that a fractional spacing such as 16.3 gives a 17-pixel band that covers the
    // line.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
}

void VXSourceTextView::paintEvent(QPaintEvent* event) {
    if (m_highlightCurrentLine) {
        const QTextBlock block = textCursor().block();
        const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
        const QRect band(0, static_cast<int>(bounds.top()), viewport()->width(), lineHeight());
        if (band.intersects(event->rect())) {
            // The band is painted before the base class draws, so the text lies on top of it. The
            // painter ends with this scope, because a widget can have only one active painter at a
            // time.
            QPainter painter(viewport());
            painter.fillRect(band, m_currentLineColor);
        }
    }
    QPlainTextEdit::paintEvent(event);
}

void VXSourceTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The wrap width follows the viewport's new width, so the base class handles the resize first.
    updateWrapWidth();
    if (m_sidebar) {
        const QRect contents = contentsRect();
        m_sidebar->setGeometry(contents.left(), contents.top(), m_sidebar->ruleThickness(),
                               contents.height());
    }
}

} // namespace ov
