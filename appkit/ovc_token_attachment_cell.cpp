/*
 * Computes a token's geometry and colours and paints it, keeping no state between calls. Sizing
 * goes outwards from the title to the cell, and drawing goes back inwards from the glyph's bounds
 * to the shape and then to the title. The insets match the extra width, 2 × (2 + 12) = 28, so a
 * title measured by cellSize fits its rectangle again when it is drawn.
 */
#include "appkit/ovc_token_attachment_cell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ov {
namespace {

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

// Dark text on light shapes, light text on dark ones.
QColor contrasting(const QColor& fill) {
    // HSL lightness, the mean of the largest and smallest component: the default background gives
    // (0.9843 + 0.8235) / 2 = 0.90 and dark text, the selected blue (0.949 + 0.4235) / 2 = 0.69
    // and white text.
    return fill.lightnessF() > 0.75 ? QColor(0x1d, 0x1d, 0x1f) : QColor(Qt::white);
}

} // namespace

QSizeF OVCTokenAttachmentCell::cellSizeForTitleSize(QSizeF titleSize) {
    return {std::ceil(titleSize.width() + kExtraWidth), std::ceil(titleSize.height())};
}

QSizeF OVCTokenAttachmentCell::cellSize(const QString& title, const QFont& font) {
    const QFontMetricsF metrics(font);
    // With a title 40.3 wide and a font height of 15.2, the cell becomes 69 by 18.
    return cellSizeForTitleSize({metrics.horizontalAdvance(title), metrics.height() + 2});
}

QRectF OVCTokenAttachmentCell::drawingRectForBounds(const QRectF& bounds) {
    return bounds.adjusted(kSideInset, 0, -kSideInset, 0);
}

QRectF OVCTokenAttachmentCell::titleRectForBounds(const QRectF& bounds) {
    return drawingRectForBounds(bounds).adjusted(kTitleInset, 0, -kTitleInset, 0);
}

TokenColors OVCTokenAttachmentCell::colors(const std::optional<OVCTokenDrawingAttributes>& d,
                                           TokenState state) {
    // An inactive window comes before selection, hover and the token's own colours.
    if (!state.windowActive)
        return {token_colors::inactive, std::nullopt};
    if (!d) {
        if (state.selected)
            return {token_colors::selected, std::nullopt};
        return {state.hovered ? token_colors::hovered : token_colors::background, std::nullopt};
    }
    TokenColors colors;
    if (state.selected) {
        colors.background = d->backgroundSelected ? d->backgroundSelected : d->background;
        // Unlike the hovered case, the normal foreground does not step in here: without a selected
        // foreground the shape is the background alone.
        colors.foreground = d->foregroundSelected;
    } else if (state.hovered) {
        colors.background = d->backgroundHighlighted ? d->backgroundHighlighted : d->background;
        colors.foreground = d->foregroundHighlighted ? d->foregroundHighlighted : d->foreground;
    } else {
        colors.background = d->background;
        colors.foreground = d->foreground;
    }
    return colors;
}

void OVCTokenAttachmentCell::draw(QPainter& painter, const QRectF& bounds, const QString& title,
                                  const QFont& font, TokenStyle style,
                                  const std::optional<OVCTokenDrawingAttributes>& attributes,
                                  TokenState state, const QColor& textColor) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = drawingRectForBounds(bounds);
    const TokenColors colors = OVCTokenAttachmentCell::colors(attributes, state);
    if (style == TokenStyle::defaultStyle)
        style = TokenStyle::squared;
    // Ends as the colour painted last, which is the one behind the title; it stays empty for
    // styles without a shape and when both colours are absent.
    std::optional<QColor> shapeColor;
    if (style == TokenStyle::squared || style == TokenStyle::rounded) {
        // One device pixel inside the outline.
        const double pixel = 1.0 / painter.device()->devicePixelRatioF();
        const QRectF inner = r.adjusted(pixel, pixel, -pixel, -pixel);
        const bool capsule = style == TokenStyle::rounded;
        if (colors.background) {
            fillRounded(painter, r, capsule ? r.height() / 2 : 3, *colors.background);
            shapeColor = colors.background;
        }
        if (colors.foreground) {
            fillRounded(painter, inner, capsule ? inner.height() / 2 : 3, *colors.foreground);
            shapeColor = colors.foreground;
        }
    }
    QColor titleColor = textColor;
    // A selected token with a shape ignores textColor, so that its title stays readable on the
    // selection colour. Without a shape an invalid textColor falls back to the pen the caller had
    // set.
    if (!titleColor.isValid() || (state.selected && shapeColor))
        titleColor = shapeColor ? contrasting(*shapeColor) : painter.pen().color();
    painter.setPen(titleColor);
    painter.setFont(font);
    const QRectF titleRect = titleRectForBounds(bounds);
    // A title may exceed its rectangle by one point before it is elided; the drawing rectangle
    // below is widened on both sides to hold it.
    const QString shown =
        QFontMetricsF(font).elidedText(title, Qt::ElideRight, std::max(0.0, titleRect.width()) + 1);
    painter.drawText(titleRect.adjusted(-1, 0, 1, 0), Qt::AlignCenter, shown);
    painter.restore();
}

} // namespace ov
