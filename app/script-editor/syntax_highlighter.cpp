#include "app/script-editor/syntax_highlighter.h"

#include "app/script-editor/hanging_indent_layout.h"
#include "app/script-editor/source_sidebar_view.h"
#include "app/script-editor/source_text_view.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

namespace ov {

SyntaxHighlighter::SyntaxHighlighter(QObject* parent)
    : QSyntaxHighlighter(parent), m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    m_font.setPointSizeF(13);
    rebuildFormats();
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &SyntaxHighlighter::colourNextSlice);
}

void SyntaxHighlighter::setTextView(VXSourceTextView* view) {
    if (m_textView)
        m_textView->removeEventFilter(this);
    m_textView = view;
    if (view)
        view->installEventFilter(this);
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
    rehighlightInSlices();
}

void SyntaxHighlighter::setText(const QString& text) {
    if (!m_textView)
        return;
    m_slices.stop();
    // Qt colours all of a text at once when it goes in with a highlighter listening, and again on
    // the next turn of the event loop when a highlighter is attached to a document with text
    // (colouring single blocks does not cancel that pass). So the highlighter is attached while
    // the document is empty, settles that pass there, and does not listen while the text goes in.
    QTextDocument* shown = m_textView->document();
    setDocument(nullptr);
    m_textView->clear();
    setDocument(shown);
    rehighlight();
    const char* const edits = SIGNAL(contentsChange(int, int, int));
    const char* const recolour = SLOT(_q_reformatBlocks(int, int, int));
    disconnect(shown, edits, this, recolour);
    m_textView->setPlainText(text);
    connect(shown, edits, this, recolour);
    rehighlightInSlices();
}

void SyntaxHighlighter::rehighlightInSlices() {
    QTextDocument* text = document();
    if (!text)
        return;
    if (text->blockCount() <= kBlocksAtOnce) {
        m_slices.stop();
        rehighlight();
        return;
    }
    // Blocks never coloured start as ordinary lines, so that colouring one goes on to the next
    // only where the state really changes (a here-document, a block comment).
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        if (block.userState() < 0)
            block.setUserState(0);
    }
    // The shown blocks first.
    if (m_textView) {
        const QRect shown = m_textView->viewport()->rect();
        QTextBlock block = m_textView->cursorForPosition(shown.topLeft()).block();
        const QTextBlock last = m_textView->cursorForPosition(shown.bottomLeft()).block();
        for (; block.isValid() && block.blockNumber() <= last.blockNumber(); block = block.next())
            rehighlightBlock(block);
    } else {
        rehighlightBlock(text->begin());
    }
    m_nextSliceBlock = 0;
    m_slices.start(0);
}

bool SyntaxHighlighter::eventFilter(QObject* watched, QEvent* event) {
    const bool typing = event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod;
    if (typing && watched == m_textView && m_slices.isActive())
        m_slices.start(kTypingPauseMilliseconds); // from the last key on
    return QSyntaxHighlighter::eventFilter(watched, event);
}

void SyntaxHighlighter::colourNextSlice() {
    QTextDocument* text = document();
    if (!text) {
        m_slices.stop();
        return;
    }
    if (m_slices.interval() != 0)
        m_slices.start(0); // typing has paused: one slice per turn again
    // Colours are no edit: nobody listening for the text's changes (the autosave's timer, the
    // ruler) hears of them. The view still repaints, on the layout's own update signal.
    const QSignalBlocker quiet(text);
    auto* layout = qobject_cast<HangingIndentLayout*>(text->documentLayout());
    if (layout)
        layout->setDefersLayout(true);
    constexpr qint64 kSliceNanoseconds = 8'000'000;
    QElapsedTimer elapsed;
    elapsed.start();
    QTextBlock block = text->findBlockByNumber(m_nextSliceBlock);
    while (block.isValid() && elapsed.nsecsElapsed() < kSliceNanoseconds) {
        rehighlightBlock(block);
        block = block.next();
    }
    if (layout)
        layout->setDefersLayout(false);
    if (!block.isValid()) {
        m_slices.stop();
        return;
    }
    m_nextSliceBlock = block.blockNumber();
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
