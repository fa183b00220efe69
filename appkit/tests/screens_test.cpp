/*
 * Checks the flips between coordinates measured from the bottom and from the top of the screen,
 * and the lookups of screens by id, point and frame. The tests ask Qt for the primary screen and
 * derive the expected values from its geometry, so they hold for different screen sizes. The last
 * test covers names and the answers given when there is no X11 display.
 */
#include "appkit/screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(Screens, FlipsAreTheirOwnInverse) {
    EXPECT_EQ(flippedPoint({10, 0}, 900), Point(10, 900));
    // A rectangle's origin moves to its other horizontal edge, so its height counts too: 900 - 0 -
    // 50 = 850. The second flip gives 900 - 850 - 50 = 0 again.
    EXPECT_EQ(flippedRect({0, 0, 100, 50}, 900), Rect(0, 850, 100, 50));
    EXPECT_EQ(flippedRect(flippedRect({0, 0, 100, 50}, 900), 900), Rect(0, 0, 100, 50));

    QScreen* main = QGuiApplication::primaryScreen();
    ASSERT_NE(main, nullptr);
    const double height = main->geometry().height();
    EXPECT_EQ(convertPointFromNSScreenToCGDisplay({10, 0}), Point(10, height));
    EXPECT_EQ(convertRectFromCGDisplayToNSScreen(convertRectFromNSScreenToCGDisplay({5, 6, 7, 8})),
              Rect(5, 6, 7, 8));
    EXPECT_EQ(convertRectFromNSScreenToCGDisplay(main, {0, 0, 100, 50}),
              Rect(0, height - 50, 100, 50));
}

TEST(Screens, LookupsByIDPointAndFrame) {
    QScreen* main = QGuiApplication::primaryScreen();
    ASSERT_NE(main, nullptr);
    const DisplayID id = mainDisplayID();
    EXPECT_NE(id, kInvalidDisplayID);
    EXPECT_EQ(displayID(main), id);
    EXPECT_EQ(screenWithDisplayID(id), main);
    EXPECT_EQ(screenWithMenubar(), main);
    // The invalid id names no screen.
    EXPECT_EQ(screenWithDisplayID(kInvalidDisplayID), nullptr);

    const Rect frame = screenFrame(main);
    EXPECT_EQ(frame.origin, Point(0, 0));
    EXPECT_EQ(screenWithPoint(frame.origin), main);
    // The lower edge belongs to the screen and the upper one does not, so a point on the border of
    // two stacked screens matches one of them.
    EXPECT_EQ(screenWithPoint({frame.minX(), frame.maxY()}), nullptr) << "top edge is outside";
    EXPECT_EQ(screenWithFrame(frame), main);
    // A quarter of a unit is enough to miss: frames are not matched by rounding to whole numbers.
    EXPECT_EQ(screenWithFrame({0, 0, frame.width() + 0.25, frame.height()}), nullptr);
}

TEST(Screens, NamesTrustAndPictures) {
    QScreen* main = QGuiApplication::primaryScreen();
    const QSize size = main->geometry().size();
    // The name made from the size is expected just when Qt reports no model; otherwise the name
    // depends on the machine and is not compared.
    if (main->model().isEmpty()) {
        EXPECT_EQ(localizedDisplayName(main), "Screen (" + std::to_string(size.width()) + " x " +
                                                  std::to_string(size.height()) + ")");
    }
    EXPECT_FALSE(isAirPlay(main));
    // No X11 display here: no access to other windows, no pictures of them, no window lists.
    EXPECT_FALSE(GCIsProcessTrusted(true));
    EXPECT_TRUE(screenshotWithoutWindows(main).isNull());
    EXPECT_TRUE(screenshotExcludingPID(main, 1).isNull());
    EXPECT_TRUE(CGWindowListExcludingPID(0).empty());
}

} // namespace
} // namespace ov
