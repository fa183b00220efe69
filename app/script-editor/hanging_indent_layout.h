// The plain-text layout of the script editor with a hanging indent: the first line of every
// paragraph starts at the margin, the lines its wrapping adds start `indent` points further in.
// With no indent, or without a wrapping width, it lays out exactly as the plain-text layout does.
// The view tells it the width it wraps at (the plain-text layout keeps its own to itself).
//
// Main thread only (the document's thread). Nothing fails; an indent wider than the text leaves
// continuation lines at least one character wide.
#pragma once

#include <QPlainTextDocumentLayout>

namespace ov {

class HangingIndentLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit HangingIndentLayout(QTextDocument* document);

    [[nodiscard]] qreal indent() const { return m_indent; }
    // Lays the whole document out again with the new indent (negative counts as 0).
    void setIndent(qreal indent);
    // The width lines wrap at (the view's viewport width); 0 when the view does not wrap.
    void setWrapWidth(qreal width);
    // While deferring, measuring or changing a block that has no lines does not lay it out: it is
    // laid out when it is next measured without deferring (painted, scrolled to). The background
    // colouring defers, because recolouring a block moves a cursor to its end, which lays the
    // block out, only for the new colours to clear that layout again at once.
    void setDefersLayout(bool defers) { m_defersLayout = defers; }

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    [[nodiscard]] bool indents() const;
    void layOutEverything();
    // Lays the block's lines out with the indent; answers whether its line count changed.
    bool layOut(const QTextBlock& block) const;

    qreal m_indent = 0;
    qreal m_wrapWidth = 0;
    bool m_defersLayout = false;
};

} // namespace ov
