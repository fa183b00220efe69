// Easing curves: functions that map an animation's linear progress (0 to 1) to an eased value.
//
// Pure functions: any thread. Nothing fails; every curve gives 0 at t = 0 and 1 at t = 1.
#pragma once

namespace ov {

// The height of the cubic Bézier curve from (0, 0) to (1, 1) with the control points (x1, y1)
// and (x2, y2), taking t directly as the curve parameter: ((a·t + b)·t + c)·t with c = 3·y1,
// b = 3·(y2 − y1) − c, a = 1 − c − b. x1 and x2 do not enter the result.
[[nodiscard]] double OVCubicBezierCurve(double x1, double y1, double x2, double y2, double t);

// The three standard curves are one curve, y1 = 0 and y2 = 1: t·t·(3 − 2·t).
[[nodiscard]] double OVEaseInOut(double t);
[[nodiscard]] double OVEaseIn(double t);
[[nodiscard]] double OVEaseOut(double t);
// A quick start that settles gently, y1 = 0.1 and y2 = 1: t·((−1.7·t + 2.4)·t + 0.3).
[[nodiscard]] double OVEaseCurve(double t);

} // namespace ov
