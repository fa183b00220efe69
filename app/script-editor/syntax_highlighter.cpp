#include "app/script-editor/syntax_highlighter.h"

#include "app/script-editor/source_sidebar_view.h"
#include "app/script-editor/source_text_view.h"

#include <QFontDatabase>

namespace ov {

SyntaxHighlighter::SyntaxHighlighter(QObject* parent)
    : QSyntaxHighlighter(parent), m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    m_font.setPointSizeF(13);
    rebuildFormats();
}

void SyntaxHighlighter::setTextView(VXSourceTextView* view) {
    m_textView = view;
    setDocument(view ? view->document() : nullptr);
}

void SyntaxHighlighter::setTheme(const EditorSyntaxTheme& theme) {
    m_theme = theme;
    rebuildFormats();
}

void SyntaxHighlighter::setFont(const QFont& font) {
    m_font = font;
    rebuildFormats();
}

void SyntaxHighlighter::applyTheme() {
    if (m_textView) {
        m_textView->setBackgroundColor(m_theme.backgroundColor, m_theme.textColor);
        if (VXSourceSidebarView* ruler = m_textView->sidebar()) {
            ruler->setBackgroundColor(m_theme.backgroundColor);
            ruler->setBorderColor(m_theme.borderColor);
            ruler->setTextColor(m_theme.textColor);
            ruler->update();
        }
    }
    rehighlight();
}

void SyntaxHighlighter::rebuildFormats() {
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        QTextCharFormat format;
        format.setForeground(m_theme.color(static_cast<SyntaxRole>(i)));
        format.setFont(m_font);
        m_formats[i] = format;
    }
}

void SyntaxHighlighter::setRole(int start, int count, SyntaxRole role) {
    if (count > 0)
        setFormat(start, count, m_formats[static_cast<std::size_t>(role)]);
}

void SyntaxHighlighter::clearBlock(int length) {
    setRole(0, length, SyntaxRole::text);
}

} // namespace ov
