// Easing curves: functions that map an animation's linear progress (0 to 1) to an eased value.
//
// Pure functions: any thread. Nothing fails; every curve gives 0 at t = 0 and 1 at t = 1.
#pragma once

namespace ov {

// The height of the cubic Bézier curve from (0, 0) to (1, 1) with the control points (x1, y1)
// and (x2, y2) at the horizontal position t (t in [0, 1], clamped outside). x1 and x2 are kept
// in [0, 1] so that the curve is a function of x.
[[nodiscard]] double OVCubicBezierCurve(double x1, double y1, double x2, double y2, double t);

// Slow start and slow end: t·t·(3 − 2·t).
[[nodiscard]] double OVEaseInOut(double t);
// Slow start, full speed at the end.
[[nodiscard]] double OVEaseIn(double t);
// Full speed at the start, slow end.
[[nodiscard]] double OVEaseOut(double t);
// A quick start that settles gently: t·((−1.7·t + 2.4)·t + 0.3).
[[nodiscard]] double OVEaseCurve(double t);

} // namespace ov
