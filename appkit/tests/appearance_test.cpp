/*
 * Checks that a palette with black text on a light window counts as light and the reverse as dark,
 * and which colour scheme numbers map to an appearance.
 */
#include "appkit/appearance.h"

#include <QPalette>
#include <gtest/gtest.h>

namespace {

TEST(Appearance, PaletteAndColorScheme) {
    QPalette light(Qt::black, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark(Qt::white, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, Qt::white);
    EXPECT_EQ(ov::appearanceOfPalette(light), ov::Appearance::light);
    EXPECT_EQ(ov::appearanceOfPalette(dark), ov::Appearance::dark);

    EXPECT_EQ(ov::appearanceOfColorScheme(1), ov::Appearance::dark);
    EXPECT_EQ(ov::appearanceOfColorScheme(2), ov::Appearance::light);
    // Numbers that name neither scheme give an empty result.
    EXPECT_FALSE(ov::appearanceOfColorScheme(0));
    EXPECT_FALSE(ov::appearanceOfColorScheme(9));
}

} // namespace
