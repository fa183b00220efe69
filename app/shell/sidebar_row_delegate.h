// Draws the sidebar's rows: headings in small bold secondary text, the installer row with its
// large icon and bold name, the other rows with a 20-pixel image (file rows indented by 24
// pixels under their package), selected rows on a rounded highlight, and spacers as nothing.
// Template images take the text colour, or the accent colour (the palette's highlight) when
// their row's content is set.
//
// Thread rules: GUI thread only (the public members assert it in debug builds).
#pragma once

#include <QColor>
#include <QPalette>
#include <QStyledItemDelegate>

namespace cw {

class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kFileIndent = 24;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The headings' colour: the window text toned down toward the window, as far as it stays
    // readable (a contrast of 4.5 at least), whatever state the heading row is drawn in.
    [[nodiscard]] static QColor headingColor(const QPalette& palette);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
};

} // namespace cw
