#include "appkit/easing.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(Easing, CurvesAtTheirKnownPoints) {
    struct Case {
        const char* name;
        double (*curve)(double);
        double t;
        double expected;
    };
    const Case cases[] = {
        {"ease in-out", OVEaseInOut, 0.0, 0.0},   {"ease in-out", OVEaseInOut, 0.5, 0.5},
        {"ease in-out", OVEaseInOut, 1.0, 1.0},   {"ease in-out", OVEaseInOut, 0.25, 0.15625},
        {"ease curve", OVEaseCurve, 0.5, 0.5375}, {"ease curve", OVEaseCurve, 1.0, 1.0},
        {"ease in", OVEaseIn, 0.0, 0.0},          {"ease in", OVEaseIn, 1.0, 1.0},
        {"ease out", OVEaseOut, 0.0, 0.0},        {"ease out", OVEaseOut, 1.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve(c.t), c.expected, 1e-9) << c.name << " at " << c.t;
}

TEST(Easing, EaseInAndEaseOutAreTheirOwnCurves) {
    for (const double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        // Ease-in lags the straight line, ease-out leads it, and they mirror each other.
        EXPECT_LT(OVEaseIn(t), t) << t;
        EXPECT_GT(OVEaseOut(t), t) << t;
        EXPECT_NEAR(OVEaseIn(t), 1.0 - OVEaseOut(1.0 - t), 1e-9) << t;
        EXPECT_NE(OVEaseIn(t), OVEaseInOut(t)) << t;
    }
    // Ease-in at the middle of the standard (0.42, 0, 1, 1) curve.
    EXPECT_NEAR(OVEaseIn(0.5), 0.3153, 1e-3);
}

TEST(Easing, BezierUsesBothControlPoints) {
    // Control points at thirds make the curve parameter equal t.
    EXPECT_NEAR(OVCubicBezierCurve(1.0 / 3, 0.1, 2.0 / 3, 1.0, 0.5), 0.5375, 1e-9);
    // Moving only the horizontal control values changes the answer.
    EXPECT_NE(OVCubicBezierCurve(0.9, 0.1, 0.95, 1.0, 0.5),
              OVCubicBezierCurve(0.1, 0.1, 0.2, 1.0, 0.5));
    // The straight line stays straight.
    for (const double t : {0.0, 0.2, 0.6, 1.0})
        EXPECT_NEAR(OVCubicBezierCurve(0.25, 0.25, 0.75, 0.75, t), t, 1e-9) << t;
}

} // namespace
} // namespace ov
