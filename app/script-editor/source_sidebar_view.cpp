/*
 * Draws the line-number strip in the left margin of the script editor. updateThickness() derives
 * the width from the line count, reserves it as a viewport margin and places this widget over it.
 * Painting keeps no list of lines: it walks the editor's text blocks from the first visible one
 * and uses their geometry, so numbers follow scrolling and wrapping.
 */
#include "app/script-editor/source_sidebar_view.h"

#include "app/script-editor/source_text_view.h"
#include "foundation/main_queue.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <cmath>

namespace ov {

VXSourceSidebarView::VXSourceSidebarView(VXSourceTextView* textView)
    : QWidget(textView), m_textView(textView),
      m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    OV_ASSERT_MAIN_THREAD();
    m_font.setPointSizeF(12);
    // The colours are read from the editor's palette once, at construction.
    const QPalette colours = textView->palette();
    m_textColor = colours.color(QPalette::PlaceholderText);
    m_backgroundColor = colours.color(QPalette::Window);
    m_borderColor = colours.color(QPalette::Mid);
}

int VXSourceSidebarView::wantedThickness(int lineCount) const {
    OV_ASSERT_MAIN_THREAD();
    // The line count is the largest number shown, and the digits of a fixed-width font are equally
    // wide, so every other label fits too. Above the minimum width, going from 99 to 100 lines
    // adds one digit.
    const double label = QFontMetricsF(m_font).horizontalAdvance(QString::number(lineCount));
    return static_cast<int>(std::ceil(std::max(minWidth, label + 2 * horizontalPadding)));
}

void VXSourceSidebarView::updateThickness() {
    OV_ASSERT_MAIN_THREAD();
    const int wanted = wantedThickness(m_textView->lineCount());
    if (wanted == m_thickness)
        return;
    // Stored before the margins change: changing them can resize the viewport, and a nested call
    // would then find the width up to date and return.
    m_thickness = wanted;
    m_textView->setViewportMargins(m_thickness, 0, 0, 0);
    // The contents rectangle lies inside the editor's frame, so the strip covers just the margin
    // reserved above.
    const QRect contents = m_textView->contentsRect();
    setGeometry(contents.left(), contents.top(), m_thickness, contents.height());
}

void VXSourceSidebarView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    const int rulerWidth = width();
    painter.fillRect(QRect(0, dirty.top(), rulerWidth, dirty.height()), m_backgroundColor);
    painter.fillRect(QRect(rulerWidth - 1, dirty.top(), 1, dirty.height()), m_borderColor);
    painter.setFont(m_font);

    const QFontMetricsF metrics(m_font);
    const int current = m_textView->currentLineNumber();
    const QPointF offset = m_textView->contentOffset();
    const int viewportHeight = m_textView->viewport()->height();
    // The offset turns document coordinates into viewport coordinates. The strip and the viewport
    // share their top edge, so the same y values serve for painting here.
    for (QTextBlock block = m_textView->firstVisibleBlock(); block.isValid();
         block = block.next()) {
        const QRectF bounds = m_textView->blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > viewportHeight)
            break;
        if (!block.isVisible())
            continue;
        // A wrapped paragraph gets one number, on its first visual line.
        const QTextLayout* layout = block.layout();
        // A block that has not been laid out has no lines to measure, so the label font's height
        // stands in.
        const double firstLine =
            layout && layout->lineCount() > 0 ? layout->lineAt(0).height() : metrics.height();
        const QRect row(0, static_cast<int>(bounds.top()), rulerWidth,
                        static_cast<int>(std::ceil(firstLine)));
        // Only skipped, not a reason to stop: rows above the dirty area come before the ones that
        // need painting.
        if (!row.intersects(dirty))
            continue;
        const int number = block.blockNumber() + 1;
        // Painted before the label so that the number stays on top, and one pixel narrower than
        // the strip to keep the border visible.
        if (m_textView->shouldHighlightCurrentLine() && number == current)
            painter.fillRect(QRect(0, row.top(), rulerWidth - 1, row.height()),
                             m_textView->currentLineHighlightColor());
        const QString label = QString::number(number);
        const double labelWidth = metrics.horizontalAdvance(label);
        painter.setPen(m_textColor);
        // Right-aligned by position: with a strip of 40, a label of 14 and a padding of 5, the
        // label starts at 21 and ends at 35.
        const QRectF labelRect(rulerWidth - labelWidth - horizontalPadding, row.top(), labelWidth,
                               row.height());
        painter.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter, label);
    }
}

} // namespace ov
