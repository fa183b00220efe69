// Times the script editor's highlighting on its worst cases: a long script whose first line
// opens a here-document (or a block comment) that nothing closes, edited at the top, where every
// edit changes the state of every following line, and in the middle, where it changes one line.
//
//     QT_QPA_PLATFORM=offscreen build/default/bench/script-editor/bench_script_highlighting [lines]
#include "app/script-editor/bash_syntax_highlighter.h"
#include "app/script-editor/javascript_syntax_highlighter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>

namespace {

// `topEdit` is typed at `topColumn` of the first line and removed again, in turn.
template <class Highlighter>
void run(const char* name, const QString& line, int topColumn, const QString& topEdit, int lines) {
    QString text;
    for (int i = 0; i < lines; ++i)
        text += line + QLatin1Char('\n');
    QTextDocument document;
    // The layout of the editor's plain text view, which lays out only the blocks that changed.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(text);
    Highlighter highlighter;
    highlighter.setDocument(&document);
    QCoreApplication::processEvents();

    // A full pass that changes every colour, as switching the theme does.
    highlighter.setTheme(ov::EditorSyntaxTheme::dark());
    QElapsedTimer timer;
    timer.start();
    highlighter.rehighlight();
    const double full = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    const auto timeEdits = [&](int block, int column, const QString& typed) {
        constexpr int kEdits = 40;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kEdits; ++i) {
            QTextCursor cursor(document.findBlockByNumber(block));
            cursor.setPosition(cursor.position() + column);
            if (i % 2 == 0) {
                cursor.insertText(typed);
            } else {
                cursor.setPosition(cursor.position() + static_cast<int>(typed.size()),
                                   QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
        }
        return static_cast<double>(clock.nsecsElapsed()) / 1e6 / kEdits;
    };
    const double top = timeEdits(0, topColumn, topEdit);
    const double middle = timeEdits(lines / 2, 0, QStringLiteral("x"));
    std::printf("%-10s %6d lines: full pass %8.2f ms, edit at the top %8.2f ms, "
                "edit in the middle %6.3f ms\n",
                name, lines, full, top, middle);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 4000;
    // Each edit at the top renames the open here-document, so every line after it is recoloured.
    run<ov::BashSyntaxHighlighter>("shell", QStringLiteral("cat <<EOF $HOME # unterminated"), 9,
                                   QStringLiteral("X"), lines);
    // Each edit at the top opens or closes a comment that runs to the end.
    run<ov::JavaScriptSyntaxHighlighter>("javascript",
                                         QStringLiteral("var x = f(1, 'two'); // plain"), 0,
                                         QStringLiteral("/*"), lines);
    return 0;
}
