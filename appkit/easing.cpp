/*
 * Evaluates polynomials only: the named curves pass fixed heights to one function that nests the
 * multiplications, and t is not clamped, so values outside 0…1 extrapolate.
 */
#include "appkit/easing.h"

namespace ov {

double OVCubicBezierCurve(double /*x1*/, double y1, double /*x2*/, double y2, double t) {
    const double c = 3.0 * y1;
    const double b = 3.0 * (y2 - y1) - c;
    const double a = 1.0 - c - b;
    return ((a * t + b) * t + c) * t;
}

// With a = −2, b = 3 and c = 0, t = 0.25 gives 0.15625.
double OVEaseInOut(double t) {
    return OVCubicBezierCurve(0.0, 0.0, 0.0, 1.0, t);
}

double OVEaseIn(double t) {
    return OVCubicBezierCurve(0.0, 0.0, 0.0, 1.0, t);
}

double OVEaseOut(double t) {
    return OVCubicBezierCurve(0.0, 0.0, 0.0, 1.0, t);
}

double OVEaseCurve(double t) {
    return OVCubicBezierCurve(0.0, 0.1, 0.0, 1.0, t);
}

} // namespace ov
