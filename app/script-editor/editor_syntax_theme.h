// The colours of the script editor: one theme for light and one for dark surroundings, each with
// a colour per kind of token and the colours of the text view's background and line ruler.
//
// Thread rules: any thread (plain values; the two shared themes are made on first use).
#pragma once

#include <QColor>

namespace ov {

// The kinds of token a highlighter colours; each takes one colour of the theme.
enum class SyntaxRole {
    text,
    comment,
    string,
    keyword,
    variable,
    command,
    operator_,
    heredoc,
    number
};

struct EditorSyntaxTheme {
    QColor backgroundColor; // the text view and the ruler
    QColor borderColor;     // the ruler's border line
    QColor textColor;       // plain text and the ruler's numbers
    QColor commentColor;
    QColor stringColor;
    QColor keywordColor;
    QColor variableColor;
    QColor commandColor;
    QColor operatorColor;
    QColor heredocColor;
    QColor numberColor;

    [[nodiscard]] QColor color(SyntaxRole role) const;

    [[nodiscard]] static const EditorSyntaxTheme& light();
    [[nodiscard]] static const EditorSyntaxTheme& dark();

    friend bool operator==(const EditorSyntaxTheme&, const EditorSyntaxTheme&) = default;
};

} // namespace ov
