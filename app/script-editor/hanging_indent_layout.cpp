#include "app/script-editor/hanging_indent_layout.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>

namespace ov {

HangingIndentLayout::HangingIndentLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document) {}

void HangingIndentLayout::setIndent(qreal indent) {
    indent = std::max<qreal>(indent, 0);
    if (indent == m_indent)
        return;
    m_indent = indent;
    layOutEverything();
}

void HangingIndentLayout::setWrapWidth(qreal width) {
    width = std::max<qreal>(width, 0);
    if (width == m_wrapWidth)
        return;
    m_wrapWidth = width;
    layOutEverything();
}

void HangingIndentLayout::layOutEverything() {
    // A block without lines is laid out again when it is next measured: with the indent here,
    // at the margin by the plain-text layout when there is none.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout())
            block.layout()->clearLayout();
        blockBoundingRect(block);
    }
    emit documentSizeChanged(documentSize());
    emit update();
}

bool HangingIndentLayout::indents() const {
    return m_indent > 0 && m_wrapWidth > 0;
}

bool HangingIndentLayout::layOut(const QTextBlock& block) const {
    QTextLayout* layout = block.layout();
    if (!layout)
        return false;
    const int linesBefore = block.lineCount();
    const QTextOption option = document()->defaultTextOption();
    layout->setTextOption(option);
    qreal width = m_wrapWidth - 2 * document()->documentMargin();
    // Room for the paragraph mark when separators are shown, as the plain-text layout keeps.
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        width -= QFontMetricsF(document()->defaultFont()).horizontalAdvance(QChar(0x21B5));
    const qreal margin = document()->documentMargin();
    const qreal oneCharacter = QFontMetricsF(document()->defaultFont()).averageCharWidth();
    const qreal indent = std::clamp(m_indent, qreal(0), std::max(width - oneCharacter, qreal(0)));
    layout->beginLayout();
    qreal height = 0;
    for (int number = 0;; ++number) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const qreal lineIndent = number == 0 ? 0 : indent;
        line.setLeadingIncluded(true);
        line.setLineWidth(width - lineIndent);
        line.setPosition(QPointF(margin + lineIndent, height));
        height += line.height();
    }
    layout->endLayout();
    QTextBlock writable = block;
    writable.setLineCount(block.isVisible() ? layout->lineCount() : 0);
    return writable.lineCount() != linesBefore;
}

QRectF HangingIndentLayout::blockBoundingRect(const QTextBlock& block) const {
    // Unmeasured: the cursor that asks finds the block's end from its text alone.
    if (m_defersLayout && block.isValid() && block.layout() && block.layout()->lineCount() == 0)
        return {};
    // A block whose lines were cleared (a new width) is laid out here before the plain-text
    // layout would lay it out without the indent.
    if (indents() && block.isValid() && block.layout() && block.layout()->lineCount() == 0)
        layOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void HangingIndentLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    // Deferred blocks keep their line count until they are measured again.
    if (!indents() || m_defersLayout)
        return;
    // The plain-text layout has laid the changed paragraphs out at the margin: indent them.
    bool linesChanged = false;
    const QTextBlock last = document()->findBlock(std::max(0, from + charsAdded));
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        linesChanged = layOut(block) || linesChanged;
        if (block == last)
            break;
    }
    if (linesChanged)
        emit documentSizeChanged(documentSize());
    emit update();
}

} // namespace ov
