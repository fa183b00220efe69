/*
 * Colours JavaScript one block at a time with a single left-to-right scan. Each call first
 * finishes whatever run the previous block left open, then takes one token per pass and gives its
 * range a role, and finally stores the state for the next block. The scan helpers return an end
 * position and whether the run closed; an unclosed run reaches the end of the text and changes the
 * state, which ends the main loop. The order of the branches matters, since several tokens start
 * with the same character.
 */
#include "app/script-editor/javascript_syntax_highlighter.h"

namespace ov {

namespace {

using ScanState = JavaScriptSyntaxHighlighter::ScanState;

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c) {
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// ASCII only: any other letter is neither a start nor a part, and so ends a word.
bool isIdentifierStart(QChar c) {
    return isAsciiLetter(c) || c == QLatin1Char('$') || c == QLatin1Char('_');
}

bool isIdentifierPart(QChar c) {
    return isIdentifierStart(c) || isDigit(c);
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// The slash is left out of the set because it may open a comment; highlightBlock() treats it as an
// operator only after both comment tests have failed.
bool isOperator(QChar c) {
    static const QString operators = QStringLiteral("!%&()*+,-.;<=>[]^{|}~");
    return operators.contains(c);
}

// Scans a quoted run from `position` (just after its opening mark, or a line's start when the
// run continues): a backslash skips the next unit, `close` ends it. Returns the end (after the
// closing mark) and whether it closed.
std::pair<int, bool> scanQuoted(const QString& text, int position, QChar close) {
    const int length = static_cast<int>(text.size());
    for (int i = position; i < length; ++i) {
        if (text[i] == QLatin1Char('\\')) {
            ++i;
        } else if (text[i] == close) {
            return {i + 1, true};
        }
    }
    return {length, false};
}

std::pair<int, bool> scanBlockComment(const QString& text, int position) {
    const auto end = text.indexOf(QStringLiteral("*/"), position);
    if (end < 0)
        return {static_cast<int>(text.size()), false};
    return {static_cast<int>(end + 2), true};
}

// The values are stored as block states, where a negative number means that none is set, so every
// enumerator must stay at zero or above.
int stateValue(ScanState state) {
    return static_cast<int>(state);
}

} // namespace

JavaScriptSyntaxHighlighter::JavaScriptSyntaxHighlighter(QObject* parent)
    : SyntaxHighlighter(parent) {
    for (const char* word :
         {"async",    "await",     "break",      "case",      "catch",    "class", "const",
          "continue", "debugger",  "default",    "delete",    "do",       "else",  "enum",
          "export",   "extends",   "finally",    "for",       "function", "if",    "implements",
          "import",   "in",        "instanceof", "interface", "let",      "new",   "package",
          "private",  "protected", "public",     "return",    "static",   "super", "switch",
          "throw",    "try",       "typeof",     "var",       "void",     "while", "with",
          "yield"})
        m_keywords.insert(QString::fromLatin1(word));
    // "super" is in both sets; highlightBlock() looks in the keywords first, so it is coloured as
    // a keyword.
    for (const char* word : {"true", "false", "null", "undefined", "NaN", "Infinity", "this",
                             "super", "window", "document", "console", "module", "require"})
        m_specialLiterals.insert(QString::fromLatin1(word));
}

// The caller must make sure that a digit stands at `position`, as it is read without a check. The
// result is at least 1, so the scan always moves on.
int JavaScriptSyntaxHighlighter::numberLength(const QString& text, int position) {
    const int length = static_cast<int>(text.size());
    if (text[position] == QLatin1Char('0') && position + 1 < length &&
        (text[position + 1] == QLatin1Char('x') || text[position + 1] == QLatin1Char('X'))) {
        // Hexadecimal has its own loop because "e" is a digit there and no point or sign may
        // follow. "0x1F" gives 4, and a bare "0x" gives 2.
        int end = position + 2;
        while (end < length && isHexDigit(text[end]))
            ++end;
        return end - position;
    }
    int end = position + 1;
    // A second point ends the number: "1.2.3" gives 3, and the rest is scanned as new tokens.
    bool seenPoint = false;
    // True only directly after an "e" or "E", the one place where a sign belongs to the number.
    // "1.5e-3+2" gives 6: the minus follows the exponent mark, while the plus follows a digit and
    // stops the loop. "3-1" gives 1.
    bool afterExponent = false;
    while (end < length) {
        const QChar c = text[end];
        if (isDigit(c)) {
            afterExponent = false;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
            afterExponent = false;
        } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            afterExponent = true;
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && afterExponent) {
            afterExponent = false;
        } else {
            break;
        }
        ++end;
    }
    return end - position;
}

void JavaScriptSyntaxHighlighter::highlightBlock(const QString& text) {
    const int length = static_cast<int>(text.size());
    clearBlock(length);
    // The first block has no predecessor and reports a negative state, which counts as normal.
    // Other values were written by the last line of this method, so the cast yields a known state.
    ScanState state =
        previousBlockState() < 0 ? ScanState::normal : static_cast<ScanState>(previousBlockState());
    int i = 0;

    // A comment, literal or string carried over from the lines before continues first.
    const auto carryOn = [&](std::pair<int, bool> scanned, SyntaxRole role) {
        setRole(0, scanned.first, role);
        i = scanned.first;
        if (scanned.second)
            state = ScanState::normal;
    };
    switch (state) {
    case ScanState::blockComment:
        carryOn(scanBlockComment(text, 0), SyntaxRole::comment);
        break;
    case ScanState::templateLiteral:
        carryOn(scanQuoted(text, 0, QLatin1Char('`')), SyntaxRole::heredoc);
        break;
    case ScanState::doubleQuoted:
        carryOn(scanQuoted(text, 0, QLatin1Char('"')), SyntaxRole::string);
        break;
    case ScanState::singleQuoted:
        carryOn(scanQuoted(text, 0, QLatin1Char('\'')), SyntaxRole::string);
        break;
    case ScanState::normal:
        break;
    }

    while (i < length && state == ScanState::normal) {
        const QChar c = text[i];
        if (isBlank(c)) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // The scan starts after the opening mark, which would otherwise close the string at
            // once; the role still covers both marks.
            const auto [end, closed] = scanQuoted(text, i + 1, c);
            setRole(i, end - i, SyntaxRole::string);
            if (!closed)
                state = c == QLatin1Char('"') ? ScanState::doubleQuoted : ScanState::singleQuoted;
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < length && text[i + 1] == QLatin1Char('*')) {
            // Skips both units of the opening mark, as scanBlockComment() requires.
            const auto [end, closed] = scanBlockComment(text, i + 2);
            setRole(i, end - i, SyntaxRole::comment);
            if (!closed)
                state = ScanState::blockComment;
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < length && text[i + 1] == QLatin1Char('/')) {
            // A line comment ends with the block, so it leaves the state normal.
            setRole(i, length - i, SyntaxRole::comment);
            i = length;
        } else if (c == QLatin1Char('`')) {
            // The literal is one run up to the next unescaped backtick; a "${...}" inside it is
            // coloured as part of the literal.
            const auto [end, closed] = scanQuoted(text, i + 1, QLatin1Char('`'));
            setRole(i, end - i, SyntaxRole::heredoc);
            if (!closed)
                state = ScanState::templateLiteral;
            i = end;
        } else if (isDigit(c)) {
            const int number = numberLength(text, i);
            setRole(i, number, SyntaxRole::number);
            i += number;
        } else if (isIdentifierStart(c)) {
            // Digits are taken along, so "x2" is one word and its 2 never reaches the number
            // branch.
            int end = i + 1;
            while (end < length && isIdentifierPart(text[end]))
                ++end;
            const QString word = text.mid(i, end - i);
            SyntaxRole role = SyntaxRole::text;
            if (m_keywords.contains(word)) {
                role = SyntaxRole::keyword;
            } else if (m_specialLiterals.contains(word)) {
                role = SyntaxRole::variable;
            } else {
                // A word followed by "(" counts as a called function, even with blanks between, as
                // in "run (x)". Only this block is searched. Keywords were tested before, so "if
                // (" stays a keyword.
                int next = end;
                while (next < length && isBlank(text[next]))
                    ++next;
                if (next < length && text[next] == QLatin1Char('('))
                    role = SyntaxRole::command;
            }
            setRole(i, end - i, role);
            i = end;
        } else if (isOperator(c) || c == QLatin1Char('/')) {
            setRole(i, 1, SyntaxRole::operator_);
            ++i;
        } else {
            // Characters that fit no branch are stepped over without a role; without this step the
            // loop would not end.
            ++i;
        }
    }
    // Written for every block, normal ones included, since a block keeps its old state otherwise.
    // Qt goes on to rehighlight the following block when this value changes, which is how an
    // opened comment spreads downwards.
    setCurrentBlockState(stateValue(state));
}

} // namespace ov
