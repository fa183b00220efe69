#include "appkit/easing.h"

#include <algorithm>
#include <cmath>

namespace ov {
namespace {

// One coordinate of the Bézier curve from 0 to 1 with the control values p1 and p2 at the
// curve parameter s.
double bezier(double p1, double p2, double s) {
    const double c = 3.0 * p1;
    const double b = 3.0 * (p2 - p1) - c;
    const double a = 1.0 - c - b;
    return ((a * s + b) * s + c) * s;
}

double bezierSlope(double p1, double p2, double s) {
    const double c = 3.0 * p1;
    const double b = 3.0 * (p2 - p1) - c;
    const double a = 1.0 - c - b;
    return (3.0 * a * s + 2.0 * b) * s + c;
}

// The curve parameter at which the horizontal coordinate is x: Newton steps, with bisection
// where the slope is too flat for them. x(s) rises monotonically for control values in [0, 1].
double parameterForX(double x1, double x2, double x) {
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, s) - x;
        if (std::fabs(error) < 1e-12)
            return s;
        const double slope = bezierSlope(x1, x2, s);
        if (std::fabs(slope) < 1e-6)
            break;
        s -= error / slope;
    }
    double low = 0.0;
    double high = 1.0;
    s = x;
    for (int i = 0; i < 60; ++i) {
        const double value = bezier(x1, x2, s);
        if (std::fabs(value - x) < 1e-12)
            break;
        (value < x ? low : high) = s;
        s = (low + high) / 2.0;
    }
    return s;
}

} // namespace

double OVCubicBezierCurve(double x1, double y1, double x2, double y2, double t) {
    t = std::clamp(t, 0.0, 1.0);
    x1 = std::clamp(x1, 0.0, 1.0);
    x2 = std::clamp(x2, 0.0, 1.0);
    return bezier(y1, y2, parameterForX(x1, x2, t));
}

// With the horizontal control values at thirds the curve parameter is t itself, which gives the
// closed forms of the symmetric and the quick-start curves.
double OVEaseInOut(double t) {
    return t * t * (3.0 - 2.0 * t);
}

double OVEaseIn(double t) {
    return OVCubicBezierCurve(0.42, 0.0, 1.0, 1.0, t);
}

double OVEaseOut(double t) {
    return OVCubicBezierCurve(0.0, 0.0, 0.58, 1.0, t);
}

double OVEaseCurve(double t) {
    return t * ((-1.7 * t + 2.4) * t + 0.3);
}

} // namespace ov
