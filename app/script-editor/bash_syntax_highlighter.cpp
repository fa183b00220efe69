#include "app/script-editor/bash_syntax_highlighter.h"

#include <QRegularExpression>
#include <QTextBlockUserData>
#include <vector>

namespace ov {

namespace {

struct Pattern {
    QRegularExpression expression;
    SyntaxRole role;
};

// The table in the order it is applied. Compiled once for the process.
const std::vector<Pattern>& linePatterns() {
    static const std::vector<Pattern> patterns = [] {
        const auto make = [](const char* expression, SyntaxRole role) {
            QRegularExpression compiled(QString::fromUtf8(expression));
            compiled.optimize();
            return Pattern{compiled, role};
        };
        return std::vector<Pattern>{
            make(R"(^#![^\n]*)", SyntaxRole::operator_),
            make(R"(#[^\n]*)", SyntaxRole::comment),
            make(R"('([^'\\]|\\.)*'|"([^"\\]|\\.)*"|\$'([^'\\]|\\.)*')", SyntaxRole::string),
            make(R"(\$\([^\)]*\)|`[^`]*`)", SyntaxRole::variable),
            make(R"(\$\(\([^\)]*\)\)|\$\[[^\]]*\])", SyntaxRole::variable),
            make(R"(\$[A-Za-z_][A-Za-z0-9_]*|\$\{[^}]+\}|\$[#@*?0-9_-])", SyntaxRole::variable),
            make(R"([A-Za-z_][A-Za-z0-9_]*\[[^\]]+\])", SyntaxRole::variable),
            make(R"(\b(if|then|else|elif|fi|for|do|done|while|until|case|esac|in|select|time|)"
                 R"(coproc|function|return|break|continue|shift|export|readonly|local|declare|)"
                 R"(typeset)\b)",
                 SyntaxRole::keyword),
            make(R"((<|>|>>|<<|<<<|>&|<&|\|\||&&|\||;|;;|\(\)|\{|\}))", SyntaxRole::operator_),
            make(R"([^\s]\*+|[^\s]\?+|\[[^\]]+\]|[^\hs]\(\#[a-z]+\))", SyntaxRole::operator_),
        };
    }();
    return patterns;
}

const QRegularExpression& firstWordPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*[A-Za-z_][A-Za-z0-9_\-]*)"));
    return pattern;
}

// A here-document operator and its word. A "<<" that ends a here-string operator ("<<<") and a
// word of digits only (an arithmetic shift such as 1<<2) open none.
const QRegularExpression& heredocOpenPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!<)<<(-?)\s*([A-Za-z0-9_]*[A-Za-z_][A-Za-z0-9_]*))"));
    return pattern;
}

// The here-document open at the end of a block.
struct OpenHeredoc : QTextBlockUserData {
    QString word;
    bool stripsTabs = false;
};

int stateFor(const QString& word, bool stripsTabs) {
    // Any positive number names an open here-document; a different word gives a different
    // state, so that the following blocks are recoloured when the word changes.
    const auto hash = static_cast<int>(qHash(word) & 0x1fffffff);
    return 2 + hash * 2 + (stripsTabs ? 1 : 0);
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Where the closing line of the here-document ends in `text`, or -1 when `text` does not close it.
int closingEnd(const QString& text, const OpenHeredoc& open) {
    int start = 0;
    if (open.stripsTabs) {
        while (start < text.size() && text[start] == QLatin1Char('\t'))
            ++start;
    }
    if (!QStringView(text).mid(start).startsWith(open.word))
        return -1;
    const int end = start + static_cast<int>(open.word.size());
    if (end < text.size() && isWordCharacter(text[end]))
        return -1;
    return end;
}

} // namespace

BashSyntaxHighlighter::BashSyntaxHighlighter(QObject* parent) : SyntaxHighlighter(parent) {}

void BashSyntaxHighlighter::highlightBlock(const QString& text) {
    const int length = static_cast<int>(text.size());
    clearBlock(length);
    for (const Pattern& pattern : linePatterns()) {
        auto matches = pattern.expression.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            setRole(static_cast<int>(match.capturedStart()),
                    static_cast<int>(match.capturedLength()), pattern.role);
        }
    }

    // Here-documents: carried in from the block before, closed here, or opened here.
    const OpenHeredoc* carried = nullptr;
    if (previousBlockState() > 1)
        carried = dynamic_cast<const OpenHeredoc*>(currentBlock().previous().userData());
    int position = 0;
    OpenHeredoc* stillOpen = nullptr;
    if (carried) {
        const int end = closingEnd(text, *carried);
        if (end < 0) {
            setRole(0, length, SyntaxRole::heredoc);
            stillOpen = new OpenHeredoc(*carried);
            position = length;
        } else {
            setRole(0, end, SyntaxRole::heredoc);
            position = end;
        }
    }
    if (!stillOpen && position < length) {
        const QRegularExpressionMatch open = heredocOpenPattern().match(text, position);
        if (open.hasMatch()) {
            const int start = static_cast<int>(open.capturedStart());
            setRole(start, length - start, SyntaxRole::heredoc);
            stillOpen = new OpenHeredoc;
            stillOpen->word = open.captured(2);
            stillOpen->stripsTabs = !open.captured(1).isEmpty();
        }
    }
    setCurrentBlockUserData(stillOpen); // the block owns it; nullptr drops the old one
    setCurrentBlockState(stillOpen ? stateFor(stillOpen->word, stillOpen->stripsTabs) : 0);

    const QRegularExpressionMatch first = firstWordPattern().match(text);
    if (first.hasMatch())
        setRole(0, static_cast<int>(first.capturedLength()), SyntaxRole::command);
}

} // namespace ov
