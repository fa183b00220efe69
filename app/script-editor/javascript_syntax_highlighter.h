// The JavaScript highlighter: a hand scanner over UTF-16 units that recognises comments, quoted
// strings, template literals, numbers, keywords, special literal words, called functions and
// operators. Block comments, template literals and strings may run over several lines; a
// block's state says which of them is open at its end.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/script-editor/syntax_highlighter.h"

#include <QSet>
#include <QString>

namespace ov {

class JavaScriptSyntaxHighlighter : public SyntaxHighlighter {
    Q_OBJECT

public:
    enum class ScanState { normal, blockComment, templateLiteral, doubleQuoted, singleQuoted };

    explicit JavaScriptSyntaxHighlighter(QObject* parent = nullptr);

    [[nodiscard]] const QSet<QString>& keywords() const { return m_keywords; }
    [[nodiscard]] const QSet<QString>& specialLiterals() const { return m_specialLiterals; }

    // The length of the number token starting with the digit at `position` of `text`.
    [[nodiscard]] static int numberLength(const QString& text, int position);

protected:
    void highlightBlock(const QString& text) override;

private:
    QSet<QString> m_keywords;
    QSet<QString> m_specialLiterals;
};

} // namespace ov
