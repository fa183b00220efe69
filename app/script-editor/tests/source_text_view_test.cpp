/*
 * Tests the script editor's text view and the line number ruler beside it. Most of the editing
 * rules sit in one table: a text with marked caret or selection, the keys to press and the marked
 * text expected afterwards, run through setUp(), press() and markedText() on one reused view. The
 * remaining tests measure layout in pixels, such as tab stops, ruler width and the hanging indent
 * of wrapped lines. Those expectations are computed from the fonts in use, so they don't depend on
 * one machine's fonts.
 */
#include "app/script-editor/source_sidebar_view.h"
#include "app/script-editor/source_text_view.h"
#include "appkit/tests/screenshot.h"
#include "test_support.h"

#include <QFontMetricsF>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ov::VXSourceTextView;
using ov::test::markedText;
using ov::test::parseMarked;

enum class Key {
    returnKey,
    tab,
    backtab,
    left,
    right,
    shiftLeft,
    shiftRight,
    backspace,
    deleteKey,
    shiftLinesRight,
    shiftLinesLeft,
};

// Most values become key events, which test the view's key handling; the two shiftLines values
// call the commands directly, without a key.
void press(VXSourceTextView& view, Key key) {
    switch (key) {
    case Key::returnKey:
        return QTest::keyClick(&view, Qt::Key_Return);
    case Key::tab:
        return QTest::keyClick(&view, Qt::Key_Tab);
    case Key::backtab:
        // Qt reports Shift-Tab as its own key, Key_Backtab, with the Shift modifier still set, so
        // both are sent.
        return QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
    case Key::left:
        return QTest::keyClick(&view, Qt::Key_Left);
    case Key::right:
        return QTest::keyClick(&view, Qt::Key_Right);
    case Key::shiftLeft:
        return QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    case Key::shiftRight:
        return QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    case Key::backspace:
        return QTest::keyClick(&view, Qt::Key_Backspace);
    case Key::deleteKey:
        return QTest::keyClick(&view, Qt::Key_Delete);
    case Key::shiftLinesRight:
        return view.shiftLinesRight();
    case Key::shiftLinesLeft:
        return view.shiftLinesLeft();
    }
}

// Automatic indentation is on in the first two modes; the third differs from the first in that
// alone.
enum class Mode { spaces, tabs, spacesNoAutoIndent };

struct EditingCase {
    const char* what;
    Mode mode;
    QString before; // "|" caret, "<" ">" selection
    // The keys are pressed in order on the same view, so each one starts from the caret and
    // selection left by the one before.
    std::vector<Key> keys;
    QString after;
};

// Brings the view into a known state and has to reset everything a former case could have changed,
// since one view serves many cases.
void setUp(VXSourceTextView& view, Mode mode, const QString& marked) {
    view.useTabsForIndentation = mode == Mode::tabs;
    view.autoIndentOnReturn = mode != Mode::spacesNoAutoIndent;
    view.setSpacesPerTab(4);
    const auto parsed = parseMarked(marked);
    // Replacing the whole text also clears the undo history, so a later undo cannot reach back
    // into an earlier case.
    view.setPlainText(parsed.text);
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(parsed.location);
    // The anchor stays at the start and the caret goes to the end of the marked range; with a
    // length of 0 this is a plain caret.
    cursor.setPosition(parsed.location + parsed.length, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    // Forgets which end of the selection the previous case was moving; otherwise its Shift-arrow
    // direction could decide how the next selection grows or shrinks.
    view.selectionMovementDirection = ov::SelectionMovementDirection::either;
}

// With a unit of 4, Tab fills up to the next stop: 3 spaces at column 1, 4 at column 4. A
// selection within a line is replaced, but one that covers a whole line or crosses a line break
// shifts its lines. Shifting also converts the indentation to the current mode: in spaces mode a
// leading tab becomes 4 spaces plus 4 new ones, and in tabs mode four spaces become a tab plus
// another. Outdenting removes at most one unit, so 6 spaces leave 2, and 2 leave none.
TEST(VXSourceTextView, EditingCommandsRewriteTextAndSelectionInOneUndoStep) {
    using enum Key;
    // Inside leading spaces the caret moves by levels: Left goes from column 8 to 4 to 0, and
    // Right from 0 to 4 to 8, then to 9 within the word. Off a level it moves by one, from 6 to 5.
    // Backspace and Delete remove a level in the same way, but a single character where tabs are
    // involved. Return copies just the indentation before the caret, so at column 2 of 4 the new
    // line gets 2 spaces ahead of the 2 that move down with the text.
    const std::vector<EditingCase> cases = {
        {"Return keeps the indentation", Mode::spaces, "    echo|", {returnKey}, "    echo\n    |"},
        {"Return cuts the indentation at the caret",
         Mode::spaces,
         "  |  echo",
         {returnKey},
         "  \n  |  echo"},
        {"Return on a last line of spaces", Mode::spaces, "a\n   |", {returnKey}, "a\n   \n|"},
        {"Return without automatic indentation",
         Mode::spacesNoAutoIndent,
         "    echo|",
         {returnKey},
         "    echo\n|"},
        {"Tab at column 1", Mode::spaces, "a|", {tab}, "a   |"},
        {"Tab at column 4", Mode::spaces, "abcd|", {tab}, "abcd    |"},
        {"Tab replaces a selection inside a line", Mode::spaces, "a<bc>d", {tab}, "a   |d"},
        {"Tab in tabs mode", Mode::tabs, "a|b", {tab}, "a\t|b"},
        {"Tab over two lines indents both",
         Mode::spaces,
         "ab<c\nde>f",
         {tab},
         "    ab<c\n    de>f"},
        {"Backtab over two lines outdents both",
         Mode::spaces,
         "    ab<c\n    de>f",
         {backtab},
         "ab<c\nde>f"},
        {"Tab on a whole line without its feed",
         Mode::spaces,
         "<echo>\nnext",
         {tab},
         "    <echo>\nnext"},
        {"Tab on a whole line with its feed takes the next line",
         Mode::spaces,
         "<echo\n>next",
         {tab},
         "    <echo\n    >next"},
        {"Indenting a tab in spaces mode", Mode::spaces, "<\tword>", {tab}, "<        word>"},
        {"Outdenting six spaces", Mode::spaces, "      x|", {backtab}, "  x|"},
        {"Outdenting two spaces", Mode::spaces, "  x|", {backtab}, "x|"},
        {"Four spaces become two tabs when indenting in tabs mode",
         Mode::tabs,
         "    x|",
         {shiftLinesRight},
         "\t\tx|"},
        {"Outdenting in tabs mode removes the tab", Mode::tabs, "  \tx|", {shiftLinesLeft}, "  x|"},
        {"An empty line in the block gets the unit",
         Mode::spaces,
         "<a\n\nb>",
         {tab},
         "    <a\n    \n    b>"},
        {"An empty last line is no part of the block", Mode::spaces, "<a\n>", {tab}, "    <a\n>"},
        {"Backtab with an empty selection", Mode::spaces, "    ab|c", {backtab}, "ab|c"},
        {"Tab with an empty selection never shifts", Mode::spaces, "    ab|c", {tab}, "    ab  |c"},
        {"Shifting right inside the indentation",
         Mode::spaces,
         "  |  x",
         {shiftLinesRight},
         "  <    >  x"},
        {"Shifting left inside the indentation",
         Mode::spaces,
         "  |  echo",
         {shiftLinesLeft},
         "ec|ho"},
        {"Left steps over a level", Mode::spaces, "        |word", {left, left}, "|        word"},
        {"Right steps over a level",
         Mode::spaces,
         "|        word",
         {right, right, right},
         "        w|ord"},
        {"Left from column 6 moves one", Mode::spaces, "      |  word", {left}, "     |   word"},
        {"Shift-Left extends by levels",
         Mode::spaces,
         "        |word",
         {shiftLeft, shiftLeft},
         "<        >word"},
        {"Shift-Right then shrinks from the left",
         Mode::spaces,
         "        |word",
         {shiftLeft, shiftLeft, shiftRight},
         "    <    >word"},
        {"Backspace removes a level", Mode::spaces, "        |word", {backspace}, "    |word"},
        {"Backspace with a selection deletes it",
         Mode::spaces,
         "  <  >  word",
         {backspace},
         "  |  word"},
        {"Delete removes the level after", Mode::spaces, "|        word", {deleteKey}, "|    word"},
        {"Backspace over tabs removes one tab",
         Mode::spaces,
         "\t\t\t\t|x",
         {backspace},
         "\t\t\t|x"},
        {"Backspace over a tab and spaces removes one space",
         Mode::spaces,
         "\t   |x",
         {backspace},
         "\t  |x"},
        {"Arrows in tabs mode move one", Mode::tabs, "        |word", {left}, "       | word"},
        {"Backspace in tabs mode removes one",
         Mode::tabs,
         "        |word",
         {backspace},
         "       |word"},
        // The same rules on lines between others, which they leave alone.
        {"Return on a middle line",
         Mode::spaces,
         "a\n    echo|\nb",
         {returnKey},
         "a\n    echo\n    |\nb"},
        {"Tab over two middle lines",
         Mode::spaces,
         "x\nab<c\nde>f\ny",
         {tab},
         "x\n    ab<c\n    de>f\ny"},
        {"Tab on a whole middle line with its feed",
         Mode::spaces,
         "x\n<echo\n>next\ny",
         {tab},
         "x\n    <echo\n    >next\ny"},
        {"Backtab on a last line", Mode::spaces, "a\nb\n    ab|c", {backtab}, "a\nb\nab|c"},
        {"Backspace on a middle line",
         Mode::spaces,
         "a\n        |word\nb",
         {backspace},
         "a\n    |word\nb"},
        {"Delete on a middle line",
         Mode::spaces,
         "a\n|        word\nb",
         {deleteKey},
         "a\n|    word\nb"},
        {"Right on a later line",
         Mode::spaces,
         "top\n|        word",
         {right},
         "top\n    |    word"},
        {"Shift-Left on a later line",
         Mode::spaces,
         "top\n        |word",
         {shiftLeft, shiftLeft},
         "top\n<        >word"},
    };
    VXSourceTextView view;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const EditingCase& c = cases[i];
        setUp(view, c.mode, c.before);
        // The plain text without marks is kept, as undo is checked for the text and not for the
        // selection.
        const QString original = view.toPlainText();
        for (Key key : c.keys)
            press(view, key);
        EXPECT_EQ(markedText(view), c.after) << "case " << i << ": " << c.what;
        // One key must make one undo step. Cases with several keys may make several steps, and
        // keys that only move the caret leave nothing to undo, so both are passed over.
        if (view.toPlainText() != original && c.keys.size() == 1) {
            view.document()->undo();
            EXPECT_EQ(view.toPlainText(), original) << "undo, case " << i << ": " << c.what;
        }
    }
}

TEST(VXSourceTextView, UndoRestoresAShiftOfSeveralLinesInOneStep) {
    VXSourceTextView view;
    // The selection ends after "d" and not after a line feed, so all four lines belong to the
    // block.
    setUp(view, Mode::spaces, "<a\nb\nc\nd>");
    press(view, Key::tab);
    ASSERT_EQ(view.toPlainText(), "    a\n    b\n    c\n    d");
    // Four separate insertions were made, one per line; a single undo has to take all of them
    // back.
    view.document()->undo();
    EXPECT_EQ(view.toPlainText(), "a\nb\nc\nd");
}

TEST(VXSourceTextView, TabStopsAreMeasuredInSpacesOfTheFont) {
    VXSourceTextView view;
    // The expected distance is built from the same font the view uses for its advances, so the
    // test holds for whatever font is installed.
    const double space =
        QFontMetricsF(view.fontForAdvancement()).horizontalAdvance(QLatin1Char(' '));
    EXPECT_EQ(view.spacesPerTab(), 4);
    EXPECT_NEAR(view.tabStopDistance(), 4 * space, 0.01);
    // A tab stop is never narrower than one space: a width of 0 gives the same distance as 1.
    for (int spaces : {0, 1}) {
        view.setSpacesPerTab(spaces);
        EXPECT_NEAR(view.tabStopDistance(), space, 0.01) << spaces;
    }
    QFont larger = view.font();
    larger.setPointSizeF(30);
    // The width is set before the font, so the last check passes only if changing the font
    // computes the tab stops anew: 8 spaces at 30 points.
    view.setSpacesPerTab(8);
    view.setEditorFont(larger);
    EXPECT_NEAR(view.tabStopDistance(), 8 * QFontMetricsF(larger).horizontalAdvance(' '), 0.01);
}

TEST(VXSourceTextView, LineCountAndCurrentLineCountTheEmptyLastLine) {
    struct Case {
        QString marked;
        int lines;
        int current;
        bool endsWithBreak;
    };
    const std::vector<Case> cases = {
        {"|", 1, 1, true},         {"x|", 1, 1, false},           {"x\n|", 2, 2, true},
        {"x\ny|\nz", 3, 2, false}, {"\U0001F600\n|", 2, 2, true},
    };
    VXSourceTextView view;
    for (const Case& c : cases) {
        setUp(view, Mode::spaces, c.marked);
        EXPECT_EQ(view.lineCount(), c.lines) << c.marked.toStdString();
        EXPECT_EQ(view.currentLineNumber(), c.current) << c.marked.toStdString();
        EXPECT_EQ(view.endsWithLineBreak(), c.endsWithBreak) << c.marked.toStdString();
    }
}

TEST(VXSourceSidebarView, WidthFitsTheLargestLineNumber) {
    VXSourceTextView view;
    // The ruler is created by this call, so it comes before sidebar() is asked for.
    view.installSidebar();
    ov::VXSourceSidebarView* ruler = view.sidebar();
    ASSERT_NE(ruler, nullptr);
    const QFontMetricsF metrics(ruler->rulerFont());
    // The rule is the number's width plus 16 pixels, at least 40, rounded up to a whole pixel.
    const auto expected = [&](int lines) {
        return static_cast<int>(
            std::ceil(std::max(40.0, metrics.horizontalAdvance(QString::number(lines)) + 16)));
    };
    for (int lines : {1, 9, 99, 999, 10000, 100000}) {
        QString text;
        // The loop starts at 1 because n lines need n - 1 line feeds: 98 feeds make 99 lines.
        for (int i = 1; i < lines; ++i)
            text += QLatin1Char('\n');
        view.setPlainText(text);
        EXPECT_EQ(view.lineCount(), lines);
        EXPECT_EQ(ruler->ruleThickness(), expected(lines)) << lines;
        // The text area must begin exactly where the ruler ends, or the two would overlap or leave
        // a gap.
        EXPECT_EQ(view.viewport()->geometry().left() - view.contentsRect().left(),
                  ruler->ruleThickness())
            << lines;
    }
    // These two checks make sure the line counts above reach both branches of the rule, the
    // minimum of 40 and the width taken from the digits.
    EXPECT_EQ(expected(1), 40);
    EXPECT_GT(expected(100000), 40);
    // The text had 100000 lines before this, so the ruler has to become narrower again and not
    // just grow.
    view.setPlainText(QStringLiteral("x"));
    EXPECT_EQ(ruler->ruleThickness(), 40) << "shrinks back";
}

TEST(VXSourceTextView, WrappingTogglesTheHorizontalScroller) {
    VXSourceTextView view;
    EXPECT_TRUE(view.wrapsLines());
    // Wrapping is on by default as a setting; this call carries it over to Qt's wrap mode and
    // scroll bar policy. Later changes through setWrapsLines() take effect by themselves.
    view.applyLineWrapping();
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    view.setWrapsLines(false);
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// How far in from the first line's caret the caret stands at the start of each wrapped line of
// the first paragraph (what the user sees).
std::vector<int> continuationOffsets(VXSourceTextView& view) {
    const QTextBlock block = view.document()->firstBlock();
    QTextCursor cursor(block);
    // Measuring from the first line's caret cancels out the document margin and the horizontal
    // scroll position.
    const int margin = view.cursorRect(cursor).left();
    std::vector<int> offsets;
    for (int line = 1; line < block.layout()->lineCount(); ++line) {
        // textStart() counts from the start of the block, so the block's own position is added to
        // get a document position.
        cursor.setPosition(block.position() + block.layout()->lineAt(line).textStart());
        offsets.push_back(view.cursorRect(cursor).left() - margin);
    }
    return offsets;
}

TEST(VXSourceTextView, WrappedLinesHangByTheChosenSpaces) {
    VXSourceTextView view;
    QFont fixed = view.fontForAdvancement();
    // Setting this font explicitly ties the view's text to the font from which the width of a
    // space is measured below.
    view.setEditorFont(fixed);
    view.resize(320, 300);
    view.show();
    // Waiting until the window is exposed gives the view its real size, on which the wrapping
    // depends.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // 40 words are far too long for 320 pixels and wrap several times, while the second paragraph
    // stays on one line for comparison.
    view.setPlainText(QString("word ").repeated(40).trimmed() + "\nshort");
    const double space = QFontMetricsF(fixed).horizontalAdvance(QLatin1Char(' '));
    struct Case {
        bool indent;
        int spaces;
        int expectedSpaces;
    };
    // The number of spaces counts only while the indent is on, and a negative number acts as 0.
    const Case cases[] = {
        {false, 4, 0}, {true, 4, 4}, {true, 0, 0}, {true, -3, 0}, {true, 8, 8}, {false, 8, 0},
    };
    for (const Case& c : cases) {
        view.setIndentWrappedLines(c.indent);
        view.setWrappedLineIndentSpaces(c.spaces);
        const std::vector<int> offsets = continuationOffsets(view);
        // Without this the loop below would pass on an empty list, having compared nothing.
        ASSERT_GE(offsets.size(), 2u) << "the first paragraph wraps";
        // The caret rectangle is in whole pixels while the expected indent is fractional, hence
        // the tolerance of 1.5.
        for (const int offset : offsets)
            EXPECT_NEAR(offset, c.expectedSpaces * space, 1.5) << c.indent << " " << c.spaces;
        // The one-line paragraph starts at the margin.
        EXPECT_EQ(view.document()->lastBlock().layout()->lineAt(0).x(),
                  view.document()->firstBlock().layout()->lineAt(0).x());
    }

    // The indent survives typing and a new width.
    view.setIndentWrappedLines(true);
    view.setWrappedLineIndentSpaces(4);
    QTextCursor end(view.document()->firstBlock());
    end.movePosition(QTextCursor::EndOfBlock);
    view.setTextCursor(end);
    // Typing lays out the edited paragraph again, and the narrower width set next changes where
    // its lines break; the indent has to hold through both.
    QTest::keyClicks(&view, " more words typed at the end");
    view.resize(260, 300);
    // Pending layout events are delivered before the lines are measured.
    QCoreApplication::processEvents();
    const std::vector<int> offsets = continuationOffsets(view);
    ASSERT_GE(offsets.size(), 2u);
    for (const int offset : offsets)
        EXPECT_NEAR(offset, 4 * space, 1.5);
    ov::test::saveScreenshot(view, QStringLiteral("source-text-view-hanging-indent"));
    // No line runs past the view's width.
    const QTextLayout* layout = view.document()->firstBlock().layout();
    // The hanging indent has to come out of the space for the text: a line's start plus the width
    // its text really takes must fit the viewport, or the ends would be cut off with wrapping on.
    for (int line = 0; line < layout->lineCount(); ++line)
        EXPECT_LE(layout->lineAt(line).x() + layout->lineAt(line).naturalTextWidth(),
                  view.viewport()->width())
            << line;
}

} // namespace
