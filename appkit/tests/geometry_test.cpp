/*
 * Checks the geometry value types with plain numbers: rectangles, sizes, points, the rounding
 * rules and the conversions to and from Qt. Most rectangle operations run through one table of
 * named cases, each holding a deferred computation and its expected result. Stored sizes may be
 * negative, so some cases look at the raw fields while others use the readings that standardise
 * them. Comparisons are exact except in that table, which allows a small tolerance.
 */
#include "appkit/geometry.h"
#include "appkit/geometry_qt.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace ov {

// gtest finds the PrintTo overloads by argument-dependent lookup, so they must stay in ov itself.
// Moved into the unnamed namespace below, they would no longer be found for failure messages.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height
        << ")";
}
void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
void PrintTo(const Size& s, std::ostream* os) {
    *os << "(" << s.width << " x " << s.height << ")";
}

namespace {

// The computation is stored as a function, so it runs in the checking loop rather than while the
// table is built.
struct RectCase {
    std::string name;
    std::function<Rect()> compute;
    Rect expected;
};

TEST(Rect, OperationsGiveTheExpectedRectangles) {
    const Rect r(10, 20, 100, 50);
    const Rect small(10, 0, 20, 20);
    // Applies an in-place change to a fresh copy of small, so each resize case starts from (10, 0,
    // 20, 20) whatever the others did.
    const auto resized = [&](auto change) {
        Rect copy = small;
        change(copy);
        return copy;
    };
    // The functions capture r and resized by reference, so they may only be called while this
    // test's locals are alive. In the resize cases, moving the maximum X to 5, left of the origin
    // at 10, takes the origin along and leaves width 0. Moving the minimum X to 40 keeps the far
    // edge at 30 and stores width 30 - 40 = -10.
    const std::vector<RectCase> cases = {
        {"centeredOn origin",
         [] {
             return Rect(7, 8, 100, 50).centeredOn({0, 0});
         },
         {-50, -25, 100, 50}},
        {"centeredOn keeps a negative stored width",
         [] {
             // The origin is 0 - (-100 / 2) = 50, and the stored width stays -100, so the
             // rectangle still spans -50 to 50.
             return Rect(7, 8, -100, 50).centeredOn({0, 0});
         },
         {50, -25, -100, 50}},
        {"centeredIn overhangs a smaller rectangle",
         [] {
             // The centre is (50, 50), so x = 50 - 100 = -50: a rectangle too wide overhangs
             // equally on both sides and is not shrunk.
             return Rect(3, 3, 200, 20).centeredIn({0, 0, 100, 100});
         },
         {-50, 40, 200, 20}},
        {"movingMaxX", [&] { return r.movingMaxX(300); }, {200, 20, 100, 50}},
        {"movingMidX", [&] { return r.movingMidX(300); }, {250, 20, 100, 50}},
        {"movingMaxY", [&] { return r.movingMaxY(0); }, {10, -50, 100, 50}},
        {"movingMidY", [&] { return r.movingMidY(0); }, {10, -25, 100, 50}},
        {"movingMinX", [&] { return r.movingMinX(-4); }, {-4, 20, 100, 50}},
        {"moveMaxX in place",
         [&] {
             Rect copy = r;
             copy.moveMaxX(300);
             return copy;
         },
         {200, 20, 100, 50}},
        {"resizeMaxX clamps the width at zero",
         [&] { return resized([](Rect& x) { x.resizeMaxX(5); }); },
         {5, 0, 0, 20}},
        {"resizeMinX lets the width go negative",
         [&] { return resized([](Rect& x) { x.resizeMinX(40); }); },
         {40, 0, -10, 20}},
        {"resizeMaxY", [&] { return resized([](Rect& x) { x.resizeMaxY(30); }); }, {10, 0, 20, 30}},
        {"resizeMinY", [&] { return resized([](Rect& x) { x.resizeMinY(5); }); }, {10, 5, 20, 15}},
        {"resizeWidth about midX",
         [&] { return resized([](Rect& x) { x.resizeWidth(40, ResizeAnchor::midX); }); },
         {0, 0, 40, 20}},
        {"resizeWidth about maxX",
         [&] { return resized([](Rect& x) { x.resizeWidth(40, ResizeAnchor::maxX); }); },
         {-10, 0, 40, 20}},
        {"resizeHeight about maxY",
         [&] { return resized([](Rect& x) { x.resizeHeight(30, ResizeAnchor::maxY); }); },
         {10, -10, 20, 30}},
        {"move into bounds from below",
         [] {
             return Rect(-10, -10, 20, 20).move({0, 0, 100, 100});
         },
         {0, 0, 20, 20}},
        {"move into bounds from above",
         [] {
             // The far edge would be at 95 + 20 = 115, so the origin goes back to 100 - 20 = 80 on
             // both axes.
             return Rect(95, 95, 20, 20).move({0, 0, 100, 100});
         },
         {80, 80, 20, 20}},
        {"move leaves an inside rectangle",
         [] {
             return Rect(5, 5, 20, 20).move({0, 0, 100, 100});
         },
         {5, 5, 20, 20}},
        {"fit keeping the aspect ratio",
         [] {
             // The width needs a factor of 200 / 400 = 0.5, the smaller of the two, which makes
             // the height 150.
             return Rect(0, 0, 400, 300).fit({0, 0, 200, 200}, true);
         },
         {0, 0, 200, 150}},
        {"fit without the aspect ratio",
         [] {
             return Rect(0, 0, 400, 300).fit({0, 0, 200, 200}, false);
         },
         {0, 0, 200, 200}},
        {"fit moves the shrunk rectangle inside",
         [] {
             // Shrinking comes first and gives 200 x 150. Only then is the origin limited, to 200
             // - 200 = 0 across and 200 - 150 = 50 down the other axis.
             return Rect(150, 150, 400, 300).fit({0, 0, 200, 200}, true);
         },
         {0, 50, 200, 150}},
        {"rectFor max-X inset 0",
         [] { return Rect(0, 0, 100, 50).rectFor(RectEdge::maxX, 10, 0); },
         {100, 0, 10, 50}},
        {"rectFor max-X inset 1",
         [] { return Rect(0, 0, 100, 50).rectFor(RectEdge::maxX, 10, 1); },
         {90, 0, 10, 50}},
        {"rectFor inset 3 acts as 1",
         [] { return Rect(0, 0, 100, 50).rectFor(RectEdge::maxX, 10, 3); },
         {90, 0, 10, 50}},
        {"rectFor inset -1 acts as 0",
         [] { return Rect(0, 0, 100, 50).rectFor(RectEdge::maxX, 10, -1); },
         {100, 0, 10, 50}},
        {"rectFor a NaN inset acts as 0",
         [] {
             // Inset 0 puts the strip wholly outside the edge and 1 wholly inside, so a NaN
             // treated as 0 gives x = 0 - 10 = -10.
             return Rect(0, 0, 100, 50)
                 .rectFor(RectEdge::minX, 10, std::numeric_limits<double>::quiet_NaN());
         },
         {-10, 0, 10, 50}},
        {"rectFor min-Y half inset",
         [] { return Rect(0, 0, 100, 50).rectFor(RectEdge::minY, 10, 0.5); },
         {0, -5, 100, 10}},
        {"rectFor max-Y",
         [] { return Rect(0, 0, 100, 50).rectFor(RectEdge::maxY, 10, 0); },
         {0, 50, 100, 10}},
        {"scaled about the centre",
         [] {
             // The anchor is a fraction of the size. Growing by 20 - 10 = 10 across and 30 - 10 =
             // 20 along y moves the origin by half of each, to (-5, -10).
             return Rect(0, 0, 10, 10).scaled(2, 3, {0.5, 0.5});
         },
         {-5, -10, 20, 30}},
        {"scaled", [] { return Rect(1, 2, 3, 4).scaled(2); }, {2, 4, 6, 8}},
        {"scaledUpOrDownToFill grows",
         [] {
             // The smaller factor decides: 80 / 40 = 2 gives 80 x 60, so the height stays short of
             // 80.
             return Rect(5, 5, 40, 30).scaledUpOrDownToFill({80, 80});
         },
         {5, 5, 80, 60}},
        {"scaledDownToFit keeps the origin",
         [] {
             return Rect(5, 6, 400, 300).scaledDownToFit({200, 200});
         },
         {5, 6, 200, 150}},
        {"between two points",
         [] {
             // The corners may come in either order; the origin takes the smaller coordinate on
             // each axis, here 4 and 2.
             return Rect::between({10, 2}, {4, 8});
         },
         {4, 2, 6, 6}},
        {"makeCenteredOn",
         [] {
             return Rect::makeCenteredOn({10, 10}, 4, 6);
         },
         {8, 7, 4, 6}},
        {"makeCenteredIn",
         [] {
             return Rect::makeCenteredIn({0, 0, 10, 10}, 4, 6);
         },
         {3, 2, 4, 6}},
        {"makeFitting",
         [] {
             // The ratio is width over height, so 2 inside 100 x 100 gives 100 x 50, placed at the
             // given origin.
             return Rect::makeFitting({1, 1}, 2, {100, 100});
         },
         {1, 1, 100, 50}},
        {"makeCovering",
         [] {
             // Covering keeps the height of 100 and lets the width grow to 200, past the given
             // size.
             return Rect::makeCovering({1, 1}, 2, {100, 100});
         },
         {1, 1, 200, 100}},
        {"withIntegralOrigin ties to even",
         [] { return Rect(2.5, 3.5, 1.5, 1.5).withIntegralOrigin(RoundingRule::toNearestOrEven); },
         {2, 4, 1.5, 1.5}},
        {"withIntegralOrigin away from zero",
         [] { return Rect(-2.1, 3.1, 1, 1).withIntegralOrigin(RoundingRule::awayFromZero); },
         {-3, 4, 1, 1}},
        {"withIntegralSize down",
         [] { return Rect(0.5, 0.5, -1.5, 2.5).withIntegralSize(RoundingRule::down); },
         {0.5, 0.5, -2, 2}},
        {"withIntegralSize towards zero",
         [] { return Rect(0, 0, -1.5, 2.5).withIntegralSize(RoundingRule::towardZero); },
         {0, 0, -1, 2}},
        {"normalize",
         [] {
             // Each axis is divided by its own extent: 20 / 200 = 0.1 and 40 / 200 = 0.2.
             return Rect::normalize({10, 20, 30, 40}, {100, 200});
         },
         {0.1, 0.1, 0.3, 0.2}},
        {"denormalize",
         [] {
             return Rect::denormalize({0.1, 0.1, 0.3, 0.2}, {100, 200});
         },
         {10, 20, 30, 40}},
    };
    // The tolerance absorbs binary rounding in values such as 0.1 and 0.3. Comparing field by
    // field keeps a negative stored width distinct from the same area written with a positive one.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Rect got = cases[i].compute();
        EXPECT_NEAR(got.origin.x, cases[i].expected.origin.x, 1e-9) << "case " << cases[i].name;
        EXPECT_NEAR(got.origin.y, cases[i].expected.origin.y, 1e-9) << "case " << cases[i].name;
        EXPECT_NEAR(got.size.width, cases[i].expected.size.width, 1e-9) << "case " << cases[i].name;
        EXPECT_NEAR(got.size.height, cases[i].expected.size.height, 1e-9)
            << "case " << cases[i].name;
    }
}

TEST(Rect, ReadingsStandardiseNegativeSizes) {
    EXPECT_EQ(Rect(10, 20, 100, 50).center(), Point(60, 45));
    // The centre follows the sign of the stored width: 10 - 100 / 2 = -40.
    EXPECT_EQ(Rect(10, 20, -100, 50).center(), Point(-40, 45));
    const Rect negative(10, 20, -100, -50);
    // The stored origin (10, 20) becomes the maximum corner, and the minimum is 10 - 100 = -90 and
    // 20 - 50 = -30.
    EXPECT_EQ(negative.minX(), -90);
    EXPECT_EQ(negative.maxX(), 10);
    EXPECT_EQ(negative.minY(), -30);
    EXPECT_EQ(negative.maxY(), 20);
    EXPECT_EQ(negative.width(), 100);
    EXPECT_EQ(negative.height(), 50);
    EXPECT_EQ(negative.middle(), Point(-40, -5));
    EXPECT_EQ(Rect(0, 0, 10, 40).halfHeight(), 20);
    EXPECT_EQ(Rect(0, 0, 10, 40).halfWidth(), 5);
}

TEST(Size, ScaledDownToFitNeverLosesAPixelToRounding) {
    struct Case {
        Size size;
        Size limit;
        Size expected;
    };
    // Results are whole numbers, cut off rather than rounded up: 400 x 300 limited to a height of
    // 100 gives 400 * 100 / 300 = 133.3, so 133. Multiplying before dividing keeps exact results
    // exact, as in 136 * 75 / 100 = 102. Zero sides must pass through without a division by zero.
    const std::vector<Case> cases = {
        {{400, 300}, {200, 200}, {200, 150}},
        {{300, 400}, {200, 200}, {150, 200}}, // step 1 gives 200 x 266, step 2 replaces it
        {{100, 50}, {200, 200}, {100, 50}},
        {{400, 300}, {400, 100}, {133, 100}},
        {{0, 0}, {10, 10}, {0, 0}},
        {{500, 0}, {100, 100}, {100, 0}},
        {{100, 136}, {75, 1000}, {75, 102}}, // a ratio divided first gives 101.99… and 101
        {{136, 100}, {1000, 75}, {102, 75}},
        {{200, 100}, {200, 100}, {200, 100}}, // exactly as large: unchanged
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Size got = cases[i].size.scaledDownToFit(cases[i].limit);
        EXPECT_EQ(got, cases[i].expected) << "case " << i;
        EXPECT_LE(got.width, std::max(cases[i].limit.width, cases[i].size.width)) << "case " << i;
    }
}

TEST(Size, AspectRatioConstructorsAndUpOrDownFit) {
    EXPECT_EQ(Size::fitting(2, {100, 100}), Size(100, 50));
    EXPECT_EQ(Size::fitting(0.5, {100, 100}), Size(50, 100));
    EXPECT_EQ(Size::covering(2, {100, 100}), Size(200, 100));
    EXPECT_EQ(Size::covering(0.5, {100, 100}), Size(100, 200));
    // Unlike scaledDownToFit, this also enlarges: 40 x 30 doubles to 80 x 60.
    EXPECT_EQ(Size(40, 30).scaledUpOrDownToFit({80, 80}), Size(80, 60));
    EXPECT_EQ(Size(300, 400).scaledUpOrDownToFit({80, 80}), Size(60, 80));
    EXPECT_EQ(Size(3, 4).scaled(2, 0.5), Size(6, 2));
}

TEST(Rect, EdgeTests) {
    // The edges must meet, here 100 against the other rectangle's maximum X, and both must span
    // the same range along the edge. The next case fails because the heights are 50 and 60.
    EXPECT_TRUE(Rect(100, 0, 50, 50).sharesEdge(RectEdge::minX, {0, 0, 100, 50}));
    EXPECT_FALSE(Rect(100, 0, 50, 50).sharesEdge(RectEdge::minX, {0, 0, 100, 60}));
    EXPECT_TRUE(Rect(0, 0, 100, 50).sharesEdge(RectEdge::maxX, {100, 0, 50, 50}));
    EXPECT_TRUE(Rect(0, 50, 100, 50).sharesEdge(RectEdge::minY, {0, 0, 100, 50}));
    EXPECT_TRUE(Rect(0, 0, 100, 50).sharesEdge(RectEdge::maxY, {0, 50, 100, 10}));
    // A value outside the enumeration answers false instead of matching some edge.
    EXPECT_FALSE(Rect(0, 0, 100, 50).sharesEdge(static_cast<RectEdge>(7), {0, 50, 100, 10}));

    // Only the axis across the edge counts: 50 to 60 lies within 0 to 100, although y = 200 is far
    // outside. A rectangle starting level with the edge, at 0, does not count.
    EXPECT_TRUE(Rect(0, 0, 100, 100).overlapsEdge(RectEdge::minX, {50, 200, 10, 10}));
    EXPECT_FALSE(Rect(0, 0, 100, 100).overlapsEdge(RectEdge::minX, {0, 0, 10, 10}));
    EXPECT_TRUE(Rect(0, 0, 100, 100).overlapsEdge(RectEdge::maxY, {-50, 10, 10, 10}));
    EXPECT_FALSE(Rect(0, 0, 100, 100).overlapsEdge(static_cast<RectEdge>(-1), {50, 50, 1, 1}));
}

TEST(Point, ClampingRoundingAndArithmetic) {
    EXPECT_EQ(Point(-5, 20).limitedToRect({0, 0, 10, 10}), Point(0, 10));
    // A NaN coordinate lands on the rectangle's minimum, here 2, so it does not spread into later
    // arithmetic.
    EXPECT_EQ(Point(std::numeric_limits<double>::quiet_NaN(), 5).limitedToRect({2, 0, 10, 10}),
              Point(2, 5));
    // Halves round away from zero, so -2.5 becomes -3.
    EXPECT_EQ(Point(1.5, -2.5).rounded(), Point(2, -3));
    EXPECT_EQ(Point(1.5, -2.5).floored(), Point(1, -3));
    EXPECT_EQ(Point(1, 2) + Point(3, 4), Point(4, 6));
    EXPECT_EQ(Point(1, 2) - Point(3, 5), Point(-2, -3));
    EXPECT_EQ(Point(2, 3).scaled(2), Point(4, 6));
    EXPECT_EQ(Point(2, 3).scaled(2, -1), Point(4, -3));
}

TEST(RoundingRule, SixRules) {
    struct Case {
        RoundingRule rule;
        double value;
        double expected;
    };
    // Halfway and negative values tell the rules apart: -2.5 gives -3 or -2 depending on the rule.
    // 2.1 shows awayFromZero at work, since rounding to nearest would give 2.
    const std::vector<Case> cases = {
        {RoundingRule::toNearestOrAwayFromZero, -2.5, -3},
        {RoundingRule::toNearestOrEven, -2.5, -2},
        {RoundingRule::toNearestOrEven, 3.5, 4},
        {RoundingRule::toNearestOrEven, 3.4, 3},
        {RoundingRule::up, -2.5, -2},
        {RoundingRule::down, -2.5, -3},
        {RoundingRule::towardZero, -2.5, -2},
        {RoundingRule::awayFromZero, 2.1, 3},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(roundedBy(cases[i].value, cases[i].rule), cases[i].expected) << "case " << i;
}

TEST(GeometryQt, ConversionsFlipTheVerticalAxis) {
    // A 30-high rectangle 10 above the bottom of a 100-high widget starts 60 below its top.
    const QRectF qt = toQRectF({5, 10, 20, 30}, 100);
    // The top is 100 - 10 - 30 = 60. The rectangle's own height enters because the origin moves
    // from its bottom edge to its top edge.
    EXPECT_EQ(qt, QRectF(5, 60, 20, 30));
    EXPECT_EQ(rectFromQRectF(qt, 100), Rect(5, 10, 20, 30));
    // A point has no height to subtract, so y is just 100 - 10 = 90.
    EXPECT_EQ(toQPointF({3, 10}, 100), QPointF(3, 90));
    EXPECT_EQ(pointFromQPointF(QPointF(3, 90), 100), Point(3, 10));
    EXPECT_EQ(sizeFromQSizeF(toQSizeF({4, 5})), Size(4, 5));
}

} // namespace
} // namespace ov
