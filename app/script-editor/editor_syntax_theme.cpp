/*
 * Supplies the editor's light and dark palettes and maps a token's role to its colour. Each
 * palette is built once, on first use, and shared by reference; callers pick one and ask it for
 * colours by role. Background and border have no role and are read as fields.
 */
#include "app/script-editor/editor_syntax_theme.h"

namespace ov {

namespace {

QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue));
}

} // namespace

QColor EditorSyntaxTheme::color(SyntaxRole role) const {
    switch (role) {
    case SyntaxRole::text:
        return textColor;
    case SyntaxRole::comment:
        return commentColor;
    case SyntaxRole::string:
        return stringColor;
    case SyntaxRole::keyword:
        return keywordColor;
    case SyntaxRole::variable:
        return variableColor;
    case SyntaxRole::command:
        return commandColor;
    case SyntaxRole::operator_:
        return operatorColor;
    case SyntaxRole::heredoc:
        return heredocColor;
    case SyntaxRole::number:
        return numberColor;
    }
    // Reached only by a value outside the enumeration; without a default case the compiler can
    // warn about a role left out.
    return textColor;
}

const EditorSyntaxTheme& EditorSyntaxTheme::light() {
    // Values fill the fields in declaration order, so swapping two still compiles but changes the
    // colours: the fourth, 0.42, 0.56, 0.42, is commentColor.
    static const EditorSyntaxTheme theme{
        Qt::white,
        rgb(0.91, 0.91, 0.91),
        Qt::black,
        rgb(0.42, 0.56, 0.42),
        rgb(0.77, 0.1, 0.09),
        rgb(0.25, 0.37, 0.75),
        rgb(0.67, 0.36, 0.0),
        rgb(0.23, 0.31, 0.54),
        rgb(0.54, 0.25, 0.56),
        rgb(0.63, 0.36, 0.36),
        rgb(0.16, 0.17, 0.95),
    };
    return theme;
}

const EditorSyntaxTheme& EditorSyntaxTheme::dark() {
    static const EditorSyntaxTheme theme{
        rgb(0.15, 0.15, 0.15), rgb(0.24, 0.24, 0.24), Qt::white,
        rgb(0.5, 0.59, 0.5),   rgb(1.0, 0.48, 0.45),  rgb(0.51, 0.65, 1.0),
        rgb(0.89, 0.75, 0.48), rgb(0.66, 0.77, 1.0),  rgb(0.83, 0.55, 0.98),
        rgb(0.82, 0.63, 0.5),  rgb(0.47, 0.84, 0.97),
    };
    return theme;
}

} // namespace ov
