// The text view in which a script is edited: a plain text editor with tab stops measured in
// spaces of a chosen font, line wrapping, a band behind the line that holds the insertion point,
// a line-number ruler in its left margin, and the code-editor commands of editing_rules.h
// (Return keeps the indentation, Tab and Backtab shift lines, soft tabs in spaces mode). Each
// rewrite is one edit block of the text document, so one undo step.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/script-editor/editing_rules.h"

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>

namespace ov {

class VXSourceSidebarView;
class HangingIndentLayout;

class VXSourceTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit VXSourceTextView(QWidget* parent = nullptr);

    SelectionMovementDirection selectionMovementDirection = SelectionMovementDirection::either;

    [[nodiscard]] bool wrapsLines() const { return m_wrapsLines; }
    void setWrapsLines(bool wraps);
    // With indentWrappedLines, the lines that wrapping adds to a paragraph start
    // wrappedLineIndentSpaces spaces (of fontForAdvancement; below 0 counts as 0) in from the
    // margin; the first line stays at the margin.
    [[nodiscard]] bool indentWrappedLines() const { return m_indentWrappedLines; }
    void setIndentWrappedLines(bool indent);
    [[nodiscard]] int wrappedLineIndentSpaces() const { return m_wrappedLineIndentSpaces; }
    void setWrappedLineIndentSpaces(int spaces);
    [[nodiscard]] int spacesPerTab() const { return m_spacesPerTab; }
    void setSpacesPerTab(int spaces);
    [[nodiscard]] const QFont& fontForAdvancement() const { return m_fontForAdvancement; }
    void setFontForAdvancement(const QFont& font);
    bool useTabsForIndentation = false;
    bool autoIndentOnReturn = true;
    [[nodiscard]] bool shouldHighlightCurrentLine() const { return m_highlightCurrentLine; }
    void setShouldHighlightCurrentLine(bool highlight);
    [[nodiscard]] QColor currentLineHighlightColor() const { return m_currentLineColor; }
    void setCurrentLineHighlightColor(const QColor& color);

    // Sets the view's font and measures the tab stops with it.
    void setEditorFont(const QFont& font);
    // The text view's background and plain text colours (the theme's).
    void setBackgroundColor(const QColor& background, const QColor& text);

    // True when the text is empty or ends with a line break.
    [[nodiscard]] bool endsWithLineBreak() const;
    // 1-based number of the line holding the insertion point; the empty line after a final line
    // break counts.
    [[nodiscard]] int currentLineNumber() const;
    [[nodiscard]] int lineCount() const;

    // The line-number ruler; installSidebar() makes it once.
    void installSidebar();
    [[nodiscard]] VXSourceSidebarView* sidebar() const { return m_sidebar; }
    void handleSidebarUpdate();
    void applyLineWrapping();
    void updateTabStops();

    void shiftLinesRight();
    void shiftLinesLeft();
    void shiftLines(int levels);

    [[nodiscard]] IndentationSettings indentationSettings() const;
    [[nodiscard]] TextSelection selection() const;
    // Rewrites the text as one undo step and selects the edit's selection.
    void applyEdit(const TextEdit& edit);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class VXSourceSidebarView;
    void select(TextSelection selection, SelectionMovementDirection direction);
    // Runs a command's rule; false when it does not apply and the plain key should run.
    bool handleCommandKey(QKeyEvent* event);
    // The lines the selection touches, as the editing rules read them, and where they start in
    // the document: the rules read no other line, so a key costs the size of its lines, not of
    // the script.
    struct SelectedLines {
        QString text;
        int offset = 0;
        TextSelection selection;
    };
    [[nodiscard]] SelectedLines selectedLines() const;
    // Applies an edit the rules made for selectedLines().
    void applyLinesEdit(const SelectedLines& lines, TextEdit edit);
    [[nodiscard]] int lineHeight() const;

    // Tells the layout the width the text wraps at (none when it does not wrap).
    void updateWrapWidth();
    bool m_wrapsLines = true;
    bool m_indentWrappedLines = false;
    int m_wrappedLineIndentSpaces = 4;
    HangingIndentLayout* m_layout = nullptr;
    int m_spacesPerTab = 4;
    QFont m_fontForAdvancement;
    bool m_highlightCurrentLine = true;
    QColor m_currentLineColor;
    VXSourceSidebarView* m_sidebar = nullptr;
};

} // namespace ov
