// The base of the script editor's highlighters: colours the text of a source text view with a
// theme and a font, block by block, through Qt's syntax highlighting. The colours live in the
// text layout, not in the text, so colouring never adds an undo step or marks the document
// edited. Each block carries the scanner state at its end (here-documents, block comments,
// template literals); after an edit Qt recolours from the edited block on while that state
// changes, which gives the same colours as a full pass.
//
// A long text is coloured in slices: the blocks the view shows first, then the rest from the
// top, a few milliseconds per turn of the event loop, so opening a large script or switching the
// theme never holds the window for the whole text. The slices run while the user does not type:
// a key pauses them until typing stops for kTypingPauseMilliseconds, so a key waits at most for
// the slice it arrives during (the edited lines are coloured with the edit). A slice colours
// without laying the blocks out; the view lays out the blocks it shows when it paints them.
//
// Subclasses implement highlightBlock() with setRole() and the block states; an ordinary line
// ends in state 0.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/script-editor/editor_syntax_theme.h"
#include "app/script-editor/source_text_view.h"

#include <QFont>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>
#include <array>

namespace ov {

class SyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit SyntaxHighlighter(QObject* parent = nullptr);

    [[nodiscard]] VXSourceTextView* textView() const { return m_textView; }
    // Colours the view's text from now on.
    void setTextView(VXSourceTextView* view);

    [[nodiscard]] const EditorSyntaxTheme& theme() const { return m_theme; }
    void setTheme(const EditorSyntaxTheme& theme);
    [[nodiscard]] const QFont& font() const { return m_font; }
    void setFont(const QFont& font);

    // Gives the view and its ruler the theme's background, border and text colours, then
    // recolours the whole text (rehighlightInSlices()).
    void applyTheme();

    // Colours the whole text again: at once when it has at most kBlocksAtOnce blocks, else the
    // view's visible blocks now and the rest in slices.
    void rehighlightInSlices();
    // Whether slices of a recolouring are still to come.
    [[nodiscard]] bool isColouringInSlices() const { return m_slices.isActive(); }
    // Puts `text` into the view and colours it as rehighlightInSlices() does (nothing colours all
    // of it at once).
    void setText(const QString& text);

    static constexpr int kBlocksAtOnce = 2000;
    static constexpr int kTypingPauseMilliseconds = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Colours `count` units from `start` of the current block with the theme's colour for `role`.
    void setRole(int start, int count, SyntaxRole role);
    // The whole block in the plain text colour; subclasses start each block with it.
    void clearBlock(int length);

private:
    void rebuildFormats();
    void colourNextSlice();

    QPointer<VXSourceTextView> m_textView;
    EditorSyntaxTheme m_theme = EditorSyntaxTheme::light();
    QFont m_font;
    std::array<QTextCharFormat, 9> m_formats;
    QTimer m_slices;
    int m_nextSliceBlock = 0;
};

} // namespace ov
