/*
 * Paints one sidebar row from what the model's roles report, choosing the layout by the cell
 * identifier. paint first covers the view's own selection, then draws the drop outline, and stops
 * there for a spacer. A heading has its own short branch; the other kinds share one path of
 * selection, image and text, in which x carries the left edge from the margin past the image to
 * the text.
 */
#include "app/shell/sidebar_row_delegate.h"

#include "app/document/named_image.h"
#include "app/shell/sidebar_model.h"
#include "appkit/colors.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace cw {

namespace {

// Lengths in logical pixels. In a row starting at 0, text begins at 10 + 20 + 7 = 37, or at 49 for
// the installer with its larger image.
constexpr int kLeading = 10;
constexpr int kImageSize = 20;
constexpr int kInstallerImageSize = 32;
constexpr int kImageGap = 7;

} // namespace

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    OV_ASSERT_MAIN_THREAD();
    const QSize hint = index.data(Qt::SizeHintRole).toSize();
    return {option.rect.width(), hint.height()};
}

QColor SidebarRowDelegate::headingColor(const QPalette& palette) {
    // Headings are not selectable rows; they are drawn in the active colours all the same.
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    constexpr double kMinimumContrast = 4.5;
    // Starts with an even mix of text and window colour and takes the faintest one that reaches
    // the contrast: black on white tries grey 0.5, then 0.45. If no mix does, the plain text
    // colour is returned, whatever its contrast.
    for (double weight = 0.5; weight < 1.0; weight += 0.05) {
        const QColor toned = QColor::fromRgbF(
            static_cast<float>(text.redF() * weight + window.redF() * (1 - weight)),
            static_cast<float>(text.greenF() * weight + window.greenF() * (1 - weight)),
            static_cast<float>(text.blueF() * weight + window.blueF() * (1 - weight)));
        if (ov::contrastRatio(toned, window) >= kMinimumContrast)
            return toned;
    }
    return text;
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    OV_ASSERT_MAIN_THREAD();
    const QString identifier = index.data(SidebarModel::CellIdentifierRole).toString();
    // The table has already drawn its own full-width selection; the row starts afresh.
    painter->fillRect(option.rect, option.palette.color(QPalette::Window));
    // Comes before the identifier test, so a spacer or heading can carry the outline too.
    if (index.data(SidebarModel::DropTargetRole).toBool()) {
        // The row a drag would land on, whatever row the pointer is over.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->drawPath(outline);
        painter->restore();
    }
    if (identifier.isEmpty())
        return;
    // Every way out from here on must restore the painter, which the view goes on using for other
    // rows.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = option.font;

    if (identifier == QStringLiteral("group")) {
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        painter->setPen(headingColor(palette));
        const QRect textRect = rect.adjusted(kLeading, 0, -kLeading, -4);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, text);
        painter->restore();
        return;
    }

    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect.adjusted(4, 1, -4, -1)), 5, 5);
        painter->fillPath(path, palette.color(QPalette::Highlight));
    }
    const QColor textColor =
        selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);

    int x = rect.left() + kLeading;
    if (identifier == QStringLiteral("file") || identifier == QStringLiteral("noPackageFiles"))
        x += kFileIndent;
    const bool installer = identifier == QStringLiteral("installer");
    const int imageSize = installer ? kInstallerImageSize : kImageSize;
    // The placeholder has neither an image nor room for one, so its text starts right at the file
    // indent. For the other kinds x moves on even when the icon is null, which keeps their texts
    // aligned.
    if (identifier != QStringLiteral("noPackageFiles")) {
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        const QRect imageRect(x, rect.top() + (rect.height() - imageSize) / 2, imageSize,
                              imageSize);
        if (!icon.isNull()) {
            const qreal ratio = painter->device()->devicePixelRatioF();
            QPixmap pixmap;
            // Only a template image is recoloured. Selection goes before tint, because the tint is
            // the same highlight colour as the selection behind it and the image would disappear.
            if (index.data(SidebarModel::TemplateImageRole).toBool()) {
                QColor color = textColor;
                if (!selected && index.data(SidebarModel::TintRole).toBool())
                    color = palette.color(QPalette::Highlight);
                else if (!selected)
                    color.setAlphaF(0.7);
                pixmap = tintedPixmap(icon, imageRect.size(), ratio, color);
            } else {
                pixmap = icon.pixmap(imageRect.size(), ratio);
            }
            painter->drawPixmap(imageRect, pixmap);
        }
        x += imageSize + kImageGap;
    }

    if (installer)
        font.setBold(true);
    QColor color = textColor;
    if (identifier == QStringLiteral("noPackageFiles") && !selected)
        color = palette.color(QPalette::PlaceholderText);
    painter->setFont(font);
    painter->setPen(color);
    // The width is what remains right of x: a row 200 wide starting at 0 ends at 199, leaving 199
    // - 10 - 37 = 152 for general text. The text is shortened using the final font, so the bold
    // installer name is measured as it is drawn.
    const QRect textRect(x, rect.top(), rect.right() - kLeading - x, rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

} // namespace cw
