/*
 * Checks the arithmetic of resizing a rectangle by one of its eight handles: chosen drags with
 * their results, the smallest and largest rectangle for a handle, and rules that must hold over a
 * grid of handles, drags and options. The y axis points up, so top is the edge with the larger y
 * and a positive drag moves it outwards. Apart from the case on whole-number edges, resizing
 * starts from one square inside fixed bounds. The last test covers a nine-point location as a raw
 * number and as JSON.
 */
#include "appkit/rect_handles.h"
#include "foundation/ov_error.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace ov {

// googletest finds this by argument-dependent lookup when it prints a failed comparison, so it
// must be declared in the namespace of Rect and not in the unnamed one below.
void PrintTo(const Rect& r, std::ostream* os);

namespace {

// The square runs from 100 to 200 on both axes. Within the bounds that leaves 100 free at the left
// and below but 200 at the right and above, so mixed-up sides give different results.
const Rect kStart(100, 100, 100, 100);
const Rect kBounds(0, 0, 400, 400);

// The least size is 20 by 20. The ratio is width to height and matters only together with
// preserveAspect.
ResizeRectOptions options(bool fromCenter = false, bool preserveAspect = false, double ratio = 1,
                          bool integral = false) {
    return ResizeRectOptions({20, 20}, kBounds, integral, fromCenter, preserveAspect, ratio);
}

struct Case {
    std::string name;
    RectHandle handle;
    Point drag;
    ResizeRectOptions options;
    Rect expected;
};

TEST(ResizeRect, DragsGiveTheExpectedRectangles) {
    // In the first case the right edge moves from 200 to 250 and the bottom from 100 to 70, while
    // the top stays at 200. From the centre, the opposite edge mirrors the drag: left by 30 gives
    // 70 to 230. With a kept ratio an edge drag spreads the other axis evenly, so a width of 150
    // gives a height from 75 to 225. For the 2 : 1 corner the width of 160 decides and the height
    // becomes 80.
    const std::vector<Case> cases = {
        {"bottomRight", RectHandle::bottomRight, {50, -30}, options(), {100, 70, 150, 130}},
        {"bottomRight stops at the bounds' corner",
         RectHandle::bottomRight,
         {1000, -1000},
         options(),
         {100, 0, 300, 200}},
        {"bottomRight stops at the minimum",
         RectHandle::bottomRight,
         {-200, 200},
         options(),
         {100, 180, 20, 20}},
        {"top", RectHandle::top, {0, 50}, options(), {100, 100, 100, 150}},
        {"top stops at the bounds", RectHandle::top, {0, 500}, options(), {100, 100, 100, 300}},
        {"top stops at the minimum", RectHandle::top, {0, -500}, options(), {100, 100, 100, 20}},
        {"bottom", RectHandle::bottom, {7, -40}, options(), {100, 60, 100, 140}},
        {"left from the centre", RectHandle::left, {-30, 0}, options(true), {70, 100, 160, 100}},
        {"right keeping a square",
         RectHandle::right,
         {50, 0},
         options(false, true, 1),
         {100, 75, 150, 150}},
        {"topRight keeping 2 : 1",
         RectHandle::topRight,
         {60, 20},
         options(false, true, 2),
         {100, 100, 160, 80}},
        {"topLeft from the centre",
         RectHandle::topLeft,
         {-10, 20},
         options(true),
         {90, 80, 120, 140}},
        {"top from the centre stops at the bottom slack",
         RectHandle::top,
         {0, 500},
         options(true),
         {100, 0, 100, 300}},
        {"whole-number edges",
         RectHandle::right,
         {0, 0},
         ResizeRectOptions({1, 1}, kBounds, true, false, false, 1),
         {0, 0, 11, 11}},
        {"a zero ratio resizes freely",
         RectHandle::right,
         {50, 0},
         options(false, true, 0),
         {100, 100, 150, 100}},
    };
    for (const auto& c : cases) {
        // This case needs fractional edges: 0.4 and 0.4 + 10.2 = 10.6 become 0 and 11. It is
        // recognised by its name, so the name must be changed in both places or the case starts
        // from kStart.
        const Rect start = c.name == "whole-number edges" ? Rect(0.4, 0.4, 10.2, 10.2) : kStart;
        EXPECT_EQ(resizeRect(start, c.handle, c.drag, c.options), c.expected) << "case " << c.name;
    }
}

TEST(ResizeRect, MinimumAndMaximumRectangles) {
    // The opposite corner at (200, 100) stays put, so the smallest rectangle begins at 200 - 20 =
    // 180.
    EXPECT_EQ(minResizeRect(kStart, RectHandle::topLeft, {}, options()), Rect(180, 100, 20, 20));
    EXPECT_EQ(minResizeRect(kStart, RectHandle::topLeft, {}, options(true)),
              Rect(140, 140, 20, 20));
    // At 2 : 1 a height of 20 needs a width of 40, which meets both minimums. The height stays
    // centred on 150, hence 140.
    EXPECT_EQ(minResizeRect(kStart, RectHandle::right, {}, options(false, true, 2)),
              Rect(100, 140, 40, 20));
    EXPECT_EQ(maxResizeRect(kStart, RectHandle::topLeft, {}, options()), Rect(0, 100, 200, 300));
    EXPECT_EQ(maxResizeRect(kStart, RectHandle::top, {}, options()), Rect(100, 100, 100, 300));
    // From the centre the nearer bound limits both sides: 100 is free below, so the top also moves
    // by only 100, to 300.
    EXPECT_EQ(maxResizeRect(kStart, RectHandle::top, {}, options(true)), Rect(100, 0, 100, 300));
    // An edge drag keeping the ratio about the centre grows the other axis by what the ratio
    // allows, once per side.
    EXPECT_EQ(maxResizeRect(kStart, RectHandle::right, {}, options(true, true, 1)),
              Rect(0, 0, 300, 300));
}

// Whatever the drag: the opposite handle stays put (without fromCenter), the centre stays put
// (with it), and the result stays within the minimum size and the bounds.
TEST(ResizeRect, InvariantsHoldForEveryHandleAndDrag) {
    const std::vector<RectHandle> handles = {
        RectHandle::top,     RectHandle::right,    RectHandle::bottom,      RectHandle::left,
        RectHandle::topLeft, RectHandle::topRight, RectHandle::bottomRight, RectHandle::bottomLeft};
    // Includes no movement at all, drags far past the minimum and the bounds, and fractional
    // amounts.
    const std::vector<Point> drags = {{0, 0},     {37, -12},  {-500, 500}, {500, -500},
                                      {999, 999}, {-70, -70}, {15.5, 3.25}};
    for (bool fromCenter : {false, true}) {
        for (bool preserve : {false, true}) {
            for (RectHandle handle : handles) {
                for (Point drag : drags) {
                    // The ratio of 1.5 differs from that of the square at the start, so keeping it
                    // means reshaping the rectangle.
                    const auto opts = options(fromCenter, preserve, 1.5);
                    const Rect got = resizeRect(kStart, handle, drag, opts);
                    const std::string where =
                        "handle " + std::to_string(int(handle)) + " drag " +
                        std::to_string(drag.x) + "," + std::to_string(drag.y) + " fromCenter " +
                        std::to_string(fromCenter) + " preserve " + std::to_string(preserve);
                    if (fromCenter) {
                        // The tolerance covers rounding, since dividing by 1.5 gives sizes with no
                        // exact binary form.
                        EXPECT_NEAR(got.midX(), kStart.midX(), 1e-9) << where;
                        EXPECT_NEAR(got.midY(), kStart.midY(), 1e-9) << where;
                    } else {
                        const Point fixed = handlePoint(oppositeHandle(handle), kStart);
                        const Point now = handlePoint(oppositeHandle(handle), got);
                        EXPECT_NEAR(now.x, fixed.x, 1e-9) << where;
                        EXPECT_NEAR(now.y, fixed.y, 1e-9) << where;
                    }
                    EXPECT_GE(got.width(), 20 - 1e-9) << where;
                    EXPECT_GE(got.height(), 20 - 1e-9) << where;
                    // The bounds are checked only for free resizing; about results with a kept
                    // ratio this test says nothing here.
                    if (!preserve) {
                        EXPECT_GE(got.minX(), kBounds.minX() - 1e-9) << where;
                        EXPECT_GE(got.minY(), kBounds.minY() - 1e-9) << where;
                        EXPECT_LE(got.maxX(), kBounds.maxX() + 1e-9) << where;
                        EXPECT_LE(got.maxY(), kBounds.maxY() + 1e-9) << where;
                    }
                }
            }
        }
    }
}

TEST(NinePointRectangleLocation, RawValuesAndStoredForm) {
    EXPECT_EQ(ninePointRectangleLocationFromRawValue(4), NinePointRectangleLocation::right);
    EXPECT_EQ(ninePointRectangleLocationFromRawValue(0), NinePointRectangleLocation::center);
    // Numbers just outside the range from 0 to 8 give no value instead of being clamped.
    EXPECT_FALSE(ninePointRectangleLocationFromRawValue(9));
    EXPECT_FALSE(ninePointRectangleLocationFromRawValue(-1));
    // The raw number itself is the stored form, so renumbering the enumerators would change the
    // meaning of stored values.
    EXPECT_EQ(nlohmann::json(NinePointRectangleLocation::bottomLeft).dump(), "7");
    EXPECT_EQ(nlohmann::json::parse("5").get<NinePointRectangleLocation>(),
              NinePointRectangleLocation::bottomRight);
    // Reading JSON is stricter than converting a raw value: an unknown number throws, and so does
    // a valid number written as a string.
    EXPECT_THROW((void)nlohmann::json::parse("9").get<NinePointRectangleLocation>(), OVError);
    EXPECT_THROW((void)nlohmann::json::parse("\"4\"").get<NinePointRectangleLocation>(), OVError);
}

} // namespace
} // namespace ov
