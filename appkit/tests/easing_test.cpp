/*
 * Pins the easing functions to values worked out by hand, then checks how they relate: the ease-in
 * and ease-out functions give the in-out values, and the ease curve is a cubic Bezier evaluated
 * directly at t.
 */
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
    // At 0.25 the in-out value is 3t² - 2t³ = 0.1875 - 0.03125 = 0.15625. At 0.5 the ease curve
    // sums 0.375 * 0.1, 0.375 * 1.0 and 0.125, which makes 0.5375.
    const Case cases[] = {
        {"ease in-out", OVEaseInOut, 0.0, 0.0}, {"ease in-out", OVEaseInOut, 0.5, 0.5},
        {"ease in-out", OVEaseInOut, 1.0, 1.0}, {"ease in-out", OVEaseInOut, 0.25, 0.15625},
        {"ease curve", OVEaseCurve, 0.0, 0.0},  {"ease curve", OVEaseCurve, 0.5, 0.5375},
        {"ease curve", OVEaseCurve, 1.0, 1.0},  {"ease in", OVEaseIn, 0.0, 0.0},
        {"ease in", OVEaseIn, 0.5, 0.5},        {"ease in", OVEaseIn, 1.0, 1.0},
        {"ease out", OVEaseOut, 0.0, 0.0},      {"ease out", OVEaseOut, 0.5, 0.5},
        {"ease out", OVEaseOut, 1.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve(c.t), c.expected, 1e-12) << c.name << " at " << c.t;
}

TEST(Easing, EaseInAndEaseOutShareTheInOutCurve) {
    for (const double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        EXPECT_DOUBLE_EQ(OVEaseIn(t), OVEaseInOut(t)) << t;
        EXPECT_DOUBLE_EQ(OVEaseOut(t), OVEaseInOut(t)) << t;
    }
}

TEST(Easing, BezierTakesTAsTheCurveParameter) {
    // The horizontal control values do not enter the result.
    for (const double t : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        EXPECT_DOUBLE_EQ(OVCubicBezierCurve(0.9, 0.1, 0.95, 1.0, t),
                         OVCubicBezierCurve(0.1, 0.1, 0.2, 1.0, t))
            << t;
        // Vertical control values 0.1 and 1.0 are the ones that define OVEaseCurve.
        EXPECT_DOUBLE_EQ(OVCubicBezierCurve(0.5, 0.1, 0.5, 1.0, t), OVEaseCurve(t)) << t;
    }
    // Vertical control values at thirds give the straight line.
    for (const double t : {0.0, 0.2, 0.6, 1.0})
        EXPECT_NEAR(OVCubicBezierCurve(0.7, 1.0 / 3, 0.1, 2.0 / 3, t), t, 1e-12) << t;
}

} // namespace
} // namespace ov
