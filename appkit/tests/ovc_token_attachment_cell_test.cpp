/*
 * Checks the static functions that size, colour and paint one token, with no field or window
 * involved. The geometry and colour tests compare returned values; the painting test draws into an
 * in-memory image and reads single pixels back.
 */
#include "appkit/ovc_token_attachment_cell.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(OVCTokenAttachmentCell, Geometry) {
    // The cell is the title plus 28 in width, and both sizes are rounded up to whole numbers: 50.3
    // + 28 = 78.3 becomes 79, and 16.2 becomes 17.
    EXPECT_EQ(OVCTokenAttachmentCell::cellSizeForTitleSize({50, 17}), QSizeF(78, 17));
    EXPECT_EQ(OVCTokenAttachmentCell::cellSizeForTitleSize({50.3, 16.2}), QSizeF(79, 17));
    // The shape is inset by 2 at the left and right only, so 78 - 4 = 74. The title is inset by 14
    // on each side, which gives back the 50 the cell was sized for.
    EXPECT_EQ(OVCTokenAttachmentCell::drawingRectForBounds({10, 5, 78, 17}), QRectF(12, 5, 74, 17));
    EXPECT_EQ(OVCTokenAttachmentCell::titleRectForBounds({10, 5, 78, 17}), QRectF(24, 5, 50, 17));
}

TEST(OVCTokenAttachmentCell, ColoursFollowTheState) {
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue);
    const OVCTokenDrawingAttributes backgroundAndForeground{red, green, {}, {}, {}, {}};
    struct Case {
        const char* name;
        std::optional<OVCTokenDrawingAttributes> attributes;
        TokenState state;
        std::optional<QColor> background;
        std::optional<QColor> foreground;
    };
    // The three flags of the state are selected, hovered and active window, in that order. An
    // inactive window outranks selection, and selection outranks hovering. A selected token falls
    // back to the plain background but not to the plain foreground, whereas a hovered one falls
    // back to both.
    const Case cases[] = {
        {"plain", std::nullopt, {false, false, true}, token_colors::background, std::nullopt},
        {"hovered", std::nullopt, {false, true, true}, token_colors::hovered, std::nullopt},
        {"selected wins over hovered",
         std::nullopt,
         {true, true, true},
         token_colors::selected,
         std::nullopt},
        {"inactive window",
         backgroundAndForeground,
         {true, false, false},
         token_colors::inactive,
         std::nullopt},
        {"selected without selected colours",
         backgroundAndForeground,
         {true, false, true},
         red,
         std::nullopt},
        {"hovered falls back to both", backgroundAndForeground, {false, true, true}, red, green},
        {"own hover colour",
         OVCTokenDrawingAttributes{red, green, blue, {}, {}, {}},
         {false, true, true},
         blue,
         green},
    };
    for (const Case& c : cases) {
        const TokenColors colours = OVCTokenAttachmentCell::colors(c.attributes, c.state);
        EXPECT_EQ(colours.background, c.background) << c.name;
        EXPECT_EQ(colours.foreground, c.foreground) << c.name;
    }
}

TEST(OVCTokenAttachmentCell, StylesNoneAndPlainSquaredDrawNoShape) {
    for (const TokenStyle style :
         {TokenStyle::none, TokenStyle::plainSquared, TokenStyle::squared, TokenStyle::rounded}) {
        // White marks untouched pixels, so another colour at (40, 10), the middle of the 80 by 20
        // bounds, means that a shape was filled there.
        QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        OVCTokenAttachmentCell::draw(painter, {0, 0, 80, 20}, "", QFont(), style, std::nullopt, {},
                                     Qt::black);
        painter.end();
        const bool shape = image.pixelColor(40, 10) != QColor(Qt::white);
        const bool expected = style == TokenStyle::squared || style == TokenStyle::rounded;
        EXPECT_EQ(shape, expected) << static_cast<int>(style);
        // Two points of margin on either side.
        EXPECT_EQ(image.pixelColor(1, 10), QColor(Qt::white));
    }
}

} // namespace
} // namespace ov
