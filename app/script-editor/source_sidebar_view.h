// The line-number ruler in the left margin of a source text view: the number of every line
// (paragraph), right-aligned against a one-pixel border, the current line's number on a band,
// no number for wrapped continuation lines, and a width that fits the largest number. Only the
// visible blocks are drawn.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace ov {

class VXSourceTextView;

class VXSourceSidebarView : public QWidget {
    Q_OBJECT

public:
    explicit VXSourceSidebarView(VXSourceTextView* textView);

    [[nodiscard]] const QFont& rulerFont() const { return m_font; }
    void setRulerFont(const QFont& font) { m_font = font; }
    [[nodiscard]] QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    [[nodiscard]] QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    double minWidth = 40;
    double horizontalPadding = 8;

    // The width the line count asks for: the widest number plus padding on both sides, at
    // least minWidth.
    [[nodiscard]] int wantedThickness(int lineCount) const;
    [[nodiscard]] int ruleThickness() const { return m_thickness; }
    // Recomputes the width from the view's line count and gives the view its margin.
    void updateThickness();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VXSourceTextView* m_textView;
    QFont m_font;
    QColor m_textColor;
    QColor m_backgroundColor;
    QColor m_borderColor;
    int m_thickness = 0;
};

} // namespace ov
