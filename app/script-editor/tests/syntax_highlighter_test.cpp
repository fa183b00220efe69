/*
 * Checks the Bash and JavaScript highlighters by reading back the colours they leave in a
 * document's block layouts. The table tests colour a short text and compare each unit of a token
 * with the theme's colour for the expected role, once per theme. Three other tests take a full
 * rehighlight of a fresh document as the reference: random edits, colouring in slices, and typing
 * into a view while slices are pending must all end with the same result. Part of the colouring
 * runs from the event loop, so the slice tests wait for it to finish before they compare.
 */
#include "app/script-editor/bash_syntax_highlighter.h"
#include "app/script-editor/javascript_syntax_highlighter.h"
#include "app/script-editor/source_text_view.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using ov::EditorSyntaxTheme;
using ov::SyntaxRole;
using ov::test::colorAt;

// A document reports its edits once it has a layout; the editor's is the plain-text one. Qt
// colours a newly attached document on the next turn of the event loop.
void attach(QSyntaxHighlighter& highlighter, QTextDocument& document) {
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    highlighter.setDocument(&document);
    QCoreApplication::processEvents();
}

struct TokenCase {
    QString text;
    QString token; // the first occurrence at or after `from` is checked, every unit of it
    // Steps over earlier occurrences. In "x = 1.2.3;" a search for "." from 6 passes the one at 5,
    // which belongs to the number 1.2, and finds the operator at 7.
    int from;
    SyntaxRole role;
};

// Each case gets its own document and highlighter, so an open quote or here-document in one text
// cannot colour the next. The text goes in after the highlighter is attached and is therefore
// coloured as an edit. The highlighter is declared after the document so that it is destroyed
// first, while its document still exists.
template <class Highlighter>
void expectColours(const std::vector<TokenCase>& cases, const EditorSyntaxTheme& theme) {
    for (const TokenCase& c : cases) {
        QTextDocument document;
        Highlighter highlighter;
        highlighter.setTheme(theme);
        attach(highlighter, document);
        document.setPlainText(c.text);
        const auto start = c.text.indexOf(c.token, c.from);
        // A failed ASSERT returns from this function, so a token that is missing from its text
        // also skips the cases after it.
        ASSERT_GE(start, 0) << c.text.toStdString();
        for (auto i = start; i < start + c.token.size(); ++i) {
            EXPECT_EQ(colorAt(document, static_cast<int>(i)), theme.color(c.role))
                << c.text.toStdString() << " | token " << c.token.toStdString() << " at " << i;
        }
    }
}

TEST(BashSyntaxHighlighter, ColoursTokensByTheTable) {
    using enum SyntaxRole;
    // Several rows pin down where rules overlap: a variable keeps its colour inside a comment, and
    // the first word of a here-document line is coloured as a command while the rest takes the
    // here-document colour. The rows with "<<<" and "$((1<<2))" check that neither opens a
    // here-document, as the next line would show. In the last row the emoji takes two UTF-16
    // units, so $HOME starts at 8; an offset counted in code points would be 7 and miss.
    const std::vector<TokenCase> cases = {
        {"echo $HOME # note", "echo", 0, command},
        {"echo $HOME # note", "$HOME", 0, variable},
        {"echo $HOME # note", "# note", 0, comment},
        {"# see $PATH", "$PATH", 0, variable},
        {"# see $PATH", "# see ", 0, comment},
        {"if true; then x", "if", 0, command},
        {"if true; then x", "then", 0, keyword},
        {"if true; then x", ";", 0, operator_},
        {"#!/bin/sh", "#!/bin/sh", 0, comment},
        {"x='a b' y", "'a b'", 0, string},
        {"x=\"a \\\" b\" y", "\"a \\\" b\"", 0, string},
        {"a && b | c", "&&", 0, operator_},
        {"ls a* b", "a*", 0, operator_},
        {"x=$((1+2))", "$((1+2))", 0, variable},
        {"x=$(date)", "$(date)", 0, variable},
        {"x ${name} $1 $@", "$", 0, variable},
        {"x ${name} $1 $@", "name", 0, variable},
        {"x ${name} $1 $@", "}", 0, operator_},
        {"x ${name} $1 $@", "$1", 0, variable},
        {"x ${name} $1 $@", "$@", 0, variable},
        {"x arr[1]", "arr", 0, variable},
        {"x arr[1]", "[1]", 0, operator_},
        {"cat <<EOF\nhello world\nEOF\necho ok", "<<EOF", 0, heredoc},
        {"cat <<EOF\nhello world\nEOF\necho ok", "world", 0, heredoc},
        {"cat <<EOF\nhello world\nEOF\necho ok", "hello", 0, command},
        {"cat <<EOF\nhello world\nEOF\necho ok", "ok", 0, text},
        {"\tcat <<-END\n\tbody here\n\tEND\necho ok", "here", 0, heredoc},
        {"\tcat <<-END\n\tbody here\n\tEND\necho ok", "ok", 0, text},
        {"cat > /tmp/x <<EOF\ninterval=30\nEOF\n", "interval", 0, command},
        {"cat > /tmp/x <<EOF\ninterval=30\nEOF\n", "=30", 0, heredoc},
        {"cat <<< word\necho hi", "hi", 0, text},
        {"x=$((1<<2))\necho hi", "hi", 0, text},
        {"echo \U0001F600 $HOME", "$HOME", 0, variable},
    };
    // Both themes are run because the roles differ in colour between them, so a highlighter that
    // ignored setTheme would fail one of the two passes.
    expectColours<ov::BashSyntaxHighlighter>(cases, EditorSyntaxTheme::light());
    expectColours<ov::BashSyntaxHighlighter>(cases, EditorSyntaxTheme::dark());
}

TEST(JavaScriptSyntaxHighlighter, ColoursTokensByTheScanner) {
    using enum SyntaxRole;
    const QString function = QStringLiteral("function setup(a, b) { return a + 1; }");
    // The rows with line breaks check state carried from one block to the next: a block comment, a
    // template string and an unclosed single quote each colour the following line. A number takes
    // one decimal point, so "1.2.3" gives the number 1.2 and then an operator.
    const std::vector<TokenCase> cases = {
        {function, "function", 0, keyword},
        {function, "setup", 0, command},
        {function, "a", 15, text},
        {function, "(", 0, operator_},
        {function, ",", 0, operator_},
        {function, "return", 0, keyword},
        {function, "+", 0, operator_},
        {function, "1", 0, number},
        {function, ";", 0, operator_},
        {"console.log(\"hi\")", "console", 0, variable},
        {"console.log(\"hi\")", ".", 0, operator_},
        {"console.log(\"hi\")", "log", 0, command},
        {"console.log(\"hi\")", "\"hi\"", 0, string},
        {"x = 0x1F;", "0x1F", 0, number},
        {"x = 1.5e-3;", "1.5e-3", 0, number},
        {"x = 1.2.3;", "1.2", 0, number},
        {"x = 1.2.3;", ".", 6, operator_},
        {"x = 'a\\'b';", "'a\\'b'", 0, string},
        {"super.x; this; require", "super", 0, keyword},
        {"super.x; this; require", "this", 0, variable},
        {"super.x; this; require", "require", 0, variable},
        {"a /* one\ntwo\n*/ b", "two", 0, comment},
        {"a /* one\ntwo\n*/ b", "b", 10, text},
        {"a = `one\ntwo` + c", "two`", 0, heredoc},
        {"a = `one\ntwo` + c", "c", 14, text},
        {"a = 'open\nnext", "next", 0, string},
        {"x // note\ny", "// note", 0, comment},
        {"x // note\ny", "y", 9, text},
    };
    expectColours<ov::JavaScriptSyntaxHighlighter>(cases, EditorSyntaxTheme::light());
    expectColours<ov::JavaScriptSyntaxHighlighter>(cases, EditorSyntaxTheme::dark());
}

TEST(EditorSyntaxTheme, LightAndDarkDifferInEveryRole) {
    const EditorSyntaxTheme& light = EditorSyntaxTheme::light();
    const EditorSyntaxTheme& dark = EditorSyntaxTheme::dark();
    EXPECT_EQ(light.backgroundColor, QColor(Qt::white));
    EXPECT_EQ(dark.textColor, QColor(Qt::white));
    // The loop runs over the enumerator values from 0 up to number, so a role placed after number
    // would not be compared.
    for (int role = 0; role <= static_cast<int>(SyntaxRole::number); ++role) {
        EXPECT_NE(light.color(static_cast<SyntaxRole>(role)),
                  dark.color(static_cast<SyntaxRole>(role)))
            << role;
    }
    EXPECT_NE(light.backgroundColor, dark.backgroundColor);
    EXPECT_NE(light.borderColor, dark.borderColor);
}

// Every unit's colour, block by block.
std::vector<QRgb> colours(const QTextDocument& document) {
    std::vector<QRgb> result;
    // characterCount() includes the separator that ends the last block, hence the minus one. An
    // empty document has a count of 1 and gives an empty vector.
    for (int i = 0; i < document.characterCount() - 1; ++i)
        result.push_back(colorAt(document, i).rgba());
    return result;
}

// Applies 400 random edits to one document and compares its colours with a full pass over the same
// text every 40 steps. The fixed seed repeats the same edits on each run, so a failure can be
// reproduced. The loop does not turn the event loop, so the edits must have been coloured by the
// time they are compared.
template <class Highlighter> void expectIncrementalEqualsFullPass(const QStringList& pieces) {
    QRandomGenerator random(1234);
    QTextDocument edited;
    Highlighter highlighter;
    attach(highlighter, edited);
    for (int step = 0; step < 400; ++step) {
        QTextCursor cursor(&edited);
        const int length = edited.characterCount() - 1;
        // bounded() excludes its upper limit, so length + 1 lets the position fall at the very end
        // of the text.
        const int position = length > 0 ? static_cast<int>(random.bounded(length + 1)) : 0;
        cursor.setPosition(position);
        if (length > 0 && random.bounded(4) == 0) {
            // Removes one to eight units, cut off at the end of the text. With length 10, position
            // 8 and a draw of 5, the end is min(10, 14) = 10 and two units go. A position at the
            // end removes nothing.
            const int end = std::min(length, position + static_cast<int>(random.bounded(8)) + 1);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            cursor.insertText(pieces[static_cast<int>(random.bounded(pieces.size()))]);
        }
        // Compares after steps 39, 79 and so on up to 399, ten times in all, because each
        // comparison colours the whole text again.
        if (step % 40 != 39)
            continue;
        QTextDocument fresh;
        Highlighter full;
        fresh.setPlainText(edited.toPlainText());
        attach(full, fresh);
        full.rehighlight();
        ASSERT_EQ(colours(edited), colours(fresh)) << "after step " << step << ":\n"
                                                   << edited.toPlainText().toStdString();
    }
}

TEST(SyntaxHighlighter, IncrementalColouringEqualsAFullPassAfterRandomEdits) {
    // The pieces open and close constructs that span lines, so one insertion or removal can change
    // the state of many later blocks, which must then be recoloured too.
    expectIncrementalEqualsFullPass<ov::BashSyntaxHighlighter>(
        {"cat <<EOF\n", "EOF\n", "EOF", "\n", "echo $HOME ", "# c ", "'q", "\"", "if ", "x",
         "<<-E\n", "\tE\n", " ", "$((1<<2)) "});
    expectIncrementalEqualsFullPass<ov::JavaScriptSyntaxHighlighter>(
        {"/*", "*/", "`", "'", "\"", "\n", "// c", "f(", "x ", "1.5", "\\", " ", "return "});
}

// A long script is coloured over several turns of the event loop and ends as a full pass does,
// here-documents that span many lines included.
TEST(SyntaxHighlighter, ALongScriptColouredInSlicesEndsAsAFullPass) {
    QString script;
    for (int line = 0; line < 3 * ov::BashSyntaxHighlighter::kBlocksAtOnce; ++line) {
        if (line % 500 == 7)
            script += QStringLiteral("cat <<EOF\n");
        else if (line % 500 == 300)
            script += QStringLiteral("EOF\n");
        else
            script += QStringLiteral("echo \"$HOME\" 'x' # note %1\n").arg(line);
    }
    QTextDocument fresh;
    fresh.setPlainText(script);
    ov::BashSyntaxHighlighter full;
    attach(full, fresh);
    full.rehighlight();

    QTextDocument sliced;
    // attach() is not used here because it turns the event loop. The slices are requested before
    // any turn, so the check that follows sees them still pending.
    sliced.setDocumentLayout(new QPlainTextDocumentLayout(&sliced));
    sliced.setPlainText(script);
    ov::BashSyntaxHighlighter highlighter;
    highlighter.setDocument(&sliced);
    highlighter.rehighlightInSlices();
    EXPECT_TRUE(highlighter.isColouringInSlices());
    // qWaitFor runs the event loop, which the slices need to make progress, and gives false if
    // they have not finished within 60 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !highlighter.isColouringInSlices(); }, 60000));
    EXPECT_EQ(colours(sliced), colours(fresh));
}

// Each block's formats, as the text layout holds them.
std::vector<QList<QTextLayout::FormatRange>> formats(const QTextDocument& document) {
    // Comparing whole ranges is stricter than comparing colours: the same colours split into
    // different ranges, or with another property set, count as different.
    std::vector<QList<QTextLayout::FormatRange>> result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        result.push_back(block.layout()->formats());
    return result;
}

// In the editor's view the slices colour blocks without laying them out and make way for keys;
// typed into lines not coloured yet, inside here-documents and comments, the keys all arrive,
// and the colouring ends with the formats of a one-shot colouring of the same text. The lines
// the view then shows are laid out as the view lays them out (wrapped lines indented).
TEST(SyntaxHighlighter, SlicesInTheViewMakeWayForKeysAndEndAsAOneShotColouring) {
    QString script;
    for (int line = 0; line < 3 * ov::BashSyntaxHighlighter::kBlocksAtOnce; ++line) {
        // The groups of 700 lines hold one plain here-document, from 5 to 200, and one
        // tab-stripping one, from 400 to 450. The tests below pick block numbers by this pattern,
        // so the two must change together.
        if (line % 700 == 5)
            script += QStringLiteral("cat <<EOF\n");
        else if (line % 700 == 200)
            script += QStringLiteral("EOF\n");
        else if (line % 700 == 400)
            script += QStringLiteral("\tcat <<-END # the end is tabbed\n");
        else if (line % 700 == 450)
            script += QStringLiteral("\t\tEND\n");
        else
            script += QStringLiteral("echo \"$HOME/%1\" 'x' # a note long enough to wrap in a "
                                     "narrow view, so that a line has more than one line\n")
                          .arg(line);
    }
    ov::VXSourceTextView view;
    view.setIndentWrappedLines(true);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ov::BashSyntaxHighlighter highlighter;
    highlighter.setTextView(&view);
    highlighter.setText(script);
    ASSERT_TRUE(highlighter.isColouringInSlices());
    // The text went in uncoloured, and the next turn runs one slice from the top, not a pass
    // over the whole text: the end is not coloured yet.
    QCoreApplication::processEvents();
    // The script ends with a line break, so the last block is empty and would have no formats in
    // any case. The block before it holds the last real line.
    EXPECT_TRUE(view.document()->lastBlock().previous().layout()->formats().isEmpty());
    // Keys far below the coloured part: the last line, inside a here-document, and one that
    // opens a here-document whose colour the lines after it must take on.
    const int typedBlocks[] = {view.document()->blockCount() - 1, 5000, 5400};
    for (const int number : typedBlocks) {
        QTextCursor cursor(view.document()->findBlockByNumber(number));
        view.setTextCursor(cursor);
        QTest::keyClicks(&view,
                         number == 5400 ? QStringLiteral("cat <<ZZ ") : QStringLiteral("ab"));
    }
    // Colours are no edit: the slices tell nobody the text changed (the autosave would wait).
    int textChanges = 0;
    // Connected after the typing, so the edits made by the keys are not counted.
    QObject::connect(view.document(), &QTextDocument::contentsChanged, [&] { ++textChanges; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !highlighter.isColouringInSlices(); }, 120000));
    EXPECT_EQ(textChanges, 0);
    EXPECT_TRUE(view.document()->lastBlock().text().startsWith(QStringLiteral("ab")));
    EXPECT_TRUE(view.document()->findBlockByNumber(5000).text().startsWith(QStringLiteral("ab")));
    EXPECT_TRUE(
        view.document()->findBlockByNumber(5400).text().startsWith(QStringLiteral("cat <<ZZ ")));

    QTextDocument fresh;
    // The reference takes its text from the view, with the typed keys in it, and not from the
    // script.
    fresh.setPlainText(view.document()->toPlainText());
    ov::BashSyntaxHighlighter full;
    attach(full, fresh);
    full.rehighlight();
    EXPECT_EQ(formats(*view.document()), formats(fresh));
    EXPECT_EQ(colours(*view.document()), colours(fresh));

    // A line in the middle, shown after the colouring: wrapped, its continuation indented.
    const QTextBlock middle = view.document()->findBlockByNumber(3001);
    view.setTextCursor(QTextCursor(middle));
    view.centerCursor();
    // Grabbing paints the view at once, which lays out the lines it shows without waiting for a
    // paint event.
    view.grab();
    // An ASSERT, because lineAt(1) below needs a second line.
    ASSERT_GT(middle.layout()->lineCount(), 1);
    EXPECT_GT(middle.layout()->lineAt(1).x(), middle.layout()->lineAt(0).x());
}

TEST(SyntaxHighlighter, ColouringNeverTouchesUndoOrTheModifiedFlag) {
    QTextDocument document;
    // setPlainText clears the undo history, so an undo step found at the end can only come from
    // the colouring.
    document.setPlainText(QStringLiteral("echo $HOME\ncat <<EOF\nx\nEOF\n"));
    document.setModified(false);
    ov::BashSyntaxHighlighter highlighter;
    attach(highlighter, document);
    highlighter.setTheme(EditorSyntaxTheme::dark());
    highlighter.applyTheme();
    highlighter.rehighlight();
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.availableUndoSteps(), 0);
}

} // namespace
