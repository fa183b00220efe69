/*
 * Treats a rectangle as two independent axes, each a start and a length that may be negative.
 * Nothing is normalised in storage: the min, mid and max readings allow for the sign at each call,
 * and the edge strips, edge tests and move() build on them. Fitting starts from sizes: a Size
 * method picks the dimensions, the Rect method adds an origin, and fit() then hands the result to
 * move().
 */
#include "appkit/geometry.h"

#include <algorithm>
#include <cmath>

namespace ov {

double roundedBy(double value, RoundingRule rule) {
    switch (rule) {
    case RoundingRule::toNearestOrAwayFromZero:
        return std::round(value);
    case RoundingRule::toNearestOrEven: {
        const double nearest = std::round(value);
        // Only exact ties need care. Halving a tie leaves a fraction of .25 or .75, which rounds
        // without a tie, and doubling gives the even neighbour: 2.5 → 1.25 → 1 → 2, and 3.5 → 1.75
        // → 2 → 4.
        if (std::fabs(value - std::trunc(value)) == 0.5)
            return 2.0 * std::round(value / 2.0);
        return nearest;
    }
    case RoundingRule::up:
        return std::ceil(value);
    case RoundingRule::down:
        return std::floor(value);
    case RoundingRule::towardZero:
        return std::trunc(value);
    case RoundingRule::awayFromZero:
        return value < 0 ? std::floor(value) : std::ceil(value);
    }
    return value;
}

namespace {

// The lower bound first, then the upper one; a NaN fails the first comparison and takes the
// lower bound.
double clampLowerFirst(double value, double lower, double upper) {
    const double raised = value > lower ? value : lower;
    return raised < upper ? raised : upper;
}

} // namespace

Point Point::limitedToRect(const Rect& r) const {
    return {clampLowerFirst(x, r.minX(), r.maxX()), clampLowerFirst(y, r.minY(), r.maxY())};
}

Point Point::rounded() const {
    return {std::round(x), std::round(y)};
}

Point Point::floored() const {
    return {std::floor(x), std::floor(y)};
}

// Compares the height that the full width would need with the height available. For ratio 2 in 100
// × 30, the width needs 50, so height decides: 60 × 30. In 100 × 80 the width decides: 100 × 50.
Size Size::fitting(double aspectRatio, Size maxSize) {
    if (maxSize.height < maxSize.width / aspectRatio)
        return {aspectRatio * maxSize.height, maxSize.height};
    return {maxSize.width, maxSize.width / aspectRatio};
}

// The mirror of fitting: the dimension that would fall short decides. Ratio 2 over 100 × 80 would
// be only 50 high at full width, so the result is 160 × 80.
Size Size::covering(double aspectRatio, Size minSize) {
    if (minSize.width / aspectRatio < minSize.height)
        return {aspectRatio * minSize.height, minSize.height};
    return {minSize.width, minSize.width / aspectRatio};
}

Size Size::scaledDownToFit(Size limit) const {
    // The shrunk dimension is the other one times limit ÷ this one, multiplied before dividing:
    // dividing by a rounded ratio first can land just below a whole result and lose a pixel.
    Size candidate = *this;
    if (limit.width < width)
        candidate = {limit.width, std::floor(limit.width * height / width)};
    // Tested against the candidate, since shrinking the width may already have lowered the height
    // enough, but computed from the original size so that rounding does not add up. 400 × 300 in
    // 200 × 100 first becomes 200 × 150, then 133 × 100.
    if (limit.height < candidate.height)
        return {std::floor(limit.height * width / height), limit.height};
    return candidate;
}

// Unlike scaledDownToFit, nothing is rounded: 40 × 30 in 200 × 100 gives about 133.33 × 100. A 0 ×
// 0 size has no proportions and gives a height that is not a number.
Size Size::scaledUpOrDownToFit(Size limit) const {
    if (limit.height < (height / width) * limit.width)
        return {(width / height) * limit.height, limit.height};
    return {limit.width, (height / width) * limit.width};
}

// The order of the points does not matter; the stored size is never negative for ordinary numbers.
Rect Rect::between(Point a, Point b) {
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return {x, y, std::max(a.x, b.x) - x, std::max(a.y, b.y) - y};
}

Rect Rect::makeCenteredOn(Point center, double width, double height) {
    return {center.x - width * 0.5, center.y - height * 0.5, width, height};
}

Rect Rect::makeCenteredIn(const Rect& r, double width, double height) {
    return {r.midX() - width * 0.5, r.midY() - height * 0.5, width, height};
}

Rect Rect::makeFitting(Point origin, double aspectRatio, Size maxSize) {
    return {origin, Size::fitting(aspectRatio, maxSize)};
}

Rect Rect::makeCovering(Point origin, double aspectRatio, Size minSize) {
    return {origin, Size::covering(aspectRatio, minSize)};
}

// With x = 10 and width −4, minX is 6, maxX is 10 and midX is 8. The midpoint needs no min or max
// because half the signed width leads to it from either end.
double Rect::minX() const {
    return std::min(origin.x, origin.x + size.width);
}
double Rect::maxX() const {
    return std::max(origin.x, origin.x + size.width);
}
double Rect::midX() const {
    return origin.x + size.width * 0.5;
}
double Rect::minY() const {
    return std::min(origin.y, origin.y + size.height);
}
double Rect::maxY() const {
    return std::max(origin.y, origin.y + size.height);
}
double Rect::midY() const {
    return origin.y + size.height * 0.5;
}
double Rect::width() const {
    return std::fabs(size.width);
}
double Rect::height() const {
    return std::fabs(size.height);
}

Point Rect::middle() const {
    return {minX() + width() * 0.5, minY() + height() * 0.5};
}

Rect Rect::centeredOn(Point p) const {
    return {p.x - size.width * 0.5, p.y - size.height * 0.5, size.width, size.height};
}

Rect Rect::centeredIn(const Rect& r) const {
    return {r.midX() - size.width * 0.5, r.midY() - size.height * 0.5, size.width, size.height};
}

// Sets the stored origin, which is the min edge only while the stored width is not negative.
// movingMaxX and movingMidX shift by a distance from the standardised readings instead, so they
// hold for either sign.
Rect Rect::movingMinX(double v) const {
    return {{v, origin.y}, size};
}
Rect Rect::movingMinY(double v) const {
    return {{origin.x, v}, size};
}
Rect Rect::movingMaxX(double v) const {
    return {{origin.x - (maxX() - v), origin.y}, size};
}
Rect Rect::movingMaxY(double v) const {
    return {{origin.x, origin.y - (maxY() - v)}, size};
}
Rect Rect::movingMidX(double v) const {
    return {{v - (midX() - origin.x), origin.y}, size};
}
Rect Rect::movingMidY(double v) const {
    return {{origin.x, v - (midY() - origin.y)}, size};
}

void Rect::resizeMinX(double v) {
    // The size must change first, as it needs the old origin. For x = 10 and width 20, v = 15
    // gives width 15 and v = 40 gives width −10; origin plus width stays 30 in both cases.
    size.width -= v - origin.x;
    origin.x = v;
}

void Rect::resizeMinY(double v) {
    size.height -= v - origin.y;
    origin.y = v;
}

void Rect::resizeMaxX(double v) {
    // An edge dragged past the origin takes the origin along, leaving an empty rectangle at v:
    // with x = 10, v = 4 gives x = 4 and width 0.
    if (origin.x > v)
        origin.x = v;
    size.width = v - origin.x;
}

void Rect::resizeMaxY(double v) {
    if (origin.y > v)
        origin.y = v;
    size.height = v - origin.y;
}

namespace {

// Sets one axis's stored length keeping the anchor's coordinate; an anchor of the other axis
// acts as the one in the same place on this axis. `mid` and `max` are read before the change.
void resizeAxis(double& start, double& length, double mid, double max, double newLength,
                ResizeAnchor anchor) {
    // For x = 10 and width 20 resized to 10, a min anchor leaves the start at 10, a mid anchor
    // (20) moves it to 15 and a max anchor (30) to 20. The min case keeps the stored origin, not
    // the standardised minimum.
    switch (anchor) {
    case ResizeAnchor::minX:
    case ResizeAnchor::minY:
        break;
    case ResizeAnchor::midX:
    case ResizeAnchor::midY:
        start = mid + -0.5 * newLength;
        break;
    case ResizeAnchor::maxX:
    case ResizeAnchor::maxY:
        start = max - newLength;
        break;
    }
    length = newLength;
}

} // namespace

void Rect::resizeWidth(double newWidth, ResizeAnchor anchor) {
    resizeAxis(origin.x, size.width, midX(), maxX(), newWidth, anchor);
}

void Rect::resizeHeight(double newHeight, ResizeAnchor anchor) {
    resizeAxis(origin.y, size.height, midY(), maxY(), newHeight, anchor);
}

Rect Rect::scaled(double s) const {
    return scaled(s, s);
}

Rect Rect::scaled(double sx, double sy) const {
    return {origin.x * sx, origin.y * sy, size.width * sx, size.height * sy};
}

Rect Rect::scaled(double sx, double sy, Point about) const {
    // The fixed point in absolute coordinates. For x = 10, width 20, sx = 2 and about.x = 0.5 it
    // is 20, and the result runs from 0 to 40, still centred there. The overloads without a point
    // scale the origin as well.
    const double ax = origin.x + about.x * size.width;
    const double ay = origin.y + about.y * size.height;
    return {ax - about.x * size.width * sx, ay - about.y * size.height * sy, size.width * sx,
            size.height * sy};
}

Rect Rect::scaledUpOrDownToFill(Size limit) const {
    return {origin, size.scaledUpOrDownToFit(limit)};
}

Rect Rect::scaledDownToFit(Size limit) const {
    return {origin, size.scaledDownToFit(limit)};
}

Rect Rect::move(const Rect& bounds) const {
    Rect r = *this;
    if (bounds.minX() > r.minX())
        r.origin.x += bounds.minX() - r.minX();
    if (bounds.minY() > r.minY())
        r.origin.y += bounds.minY() - r.minY();
    // Reads r again after the first shift, so the max edge has the last word. In bounds 0…100, a
    // width of 150 at x = −20 moves to 0, then to −50.
    if (r.maxX() > bounds.maxX())
        r.origin.x -= r.maxX() - bounds.maxX();
    if (r.maxY() > bounds.maxY())
        r.origin.y -= r.maxY() - bounds.maxY();
    return r;
}

Rect Rect::fit(const Rect& bounds, bool maintainingAspectRatio) const {
    Size fitted;
    if (maintainingAspectRatio) {
        // Shrinking comes before moving, because move() never changes a size. In 200 × 100, a 300
        // × 50 rectangle becomes 200 × 33 with its proportions kept, or 200 × 50 when each axis is
        // capped separately. This branch takes the stored size of the bounds, the other their
        // standardised one.
        fitted = size.scaledDownToFit(bounds.size);
    } else {
        fitted.width = bounds.width() < size.width ? bounds.width() : size.width;
        fitted.height = size.height > bounds.height() ? bounds.height() : size.height;
    }
    return Rect(origin, fitted).move(bounds);
}

Rect Rect::withIntegralOrigin(RoundingRule rounding) const {
    return {{roundedBy(origin.x, rounding), roundedBy(origin.y, rounding)}, size};
}

Rect Rect::withIntegralSize(RoundingRule rounding) const {
    return {origin, {roundedBy(size.width, rounding), roundedBy(size.height, rounding)}};
}

// Undone by denormalize with the same cropping, apart from rounding; both cropping dimensions must
// be nonzero. An x of 50 in a width of 200 becomes 0.25.
Rect Rect::normalize(const Rect& rect, Size cropping) {
    return {rect.origin.x / cropping.width, rect.origin.y / cropping.height,
            rect.size.width / cropping.width, rect.size.height / cropping.height};
}

Rect Rect::denormalize(const Rect& rect, Size cropping) {
    return {rect.origin.x * cropping.width, rect.origin.y * cropping.height,
            rect.size.width * cropping.width, rect.size.height * cropping.height};
}

Rect Rect::rectFor(RectEdge edge, double thickness, double inset) const {
    const double clamped = inset >= 0 ? std::min(inset, 1.0) : 0.0;
    // How far the strip reaches into the rectangle. With minX = 10, thickness 4 and inset 0.5 this
    // is 2, so the strip covers 8…12, half on each side of the edge.
    const double k = clamped * thickness;
    switch (edge) {
    case RectEdge::minX:
        return {k + (minX() - thickness), origin.y, thickness, size.height};
    case RectEdge::maxX:
        return {maxX() - k, origin.y, thickness, size.height};
    case RectEdge::minY:
        return {origin.x, k + (minY() - thickness), size.width, thickness};
    case RectEdge::maxY:
        return {origin.x, maxY() - k, size.width, thickness};
    }
    return *this;
}

// Coordinates that differ by a rounding error do not match, so compare rectangles whose edges were
// set from the same values or rounded alike.
bool Rect::sharesEdge(RectEdge edge, const Rect& o) const {
    switch (edge) {
    case RectEdge::minX:
        return minX() == o.maxX() && minY() == o.minY() && maxY() == o.maxY();
    case RectEdge::maxX:
        return maxX() == o.minX() && minY() == o.minY() && maxY() == o.maxY();
    case RectEdge::minY:
        return minY() == o.maxY() && minX() == o.minX() && maxX() == o.maxX();
    case RectEdge::maxY:
        return maxY() == o.minY() && minX() == o.minX() && maxX() == o.maxX();
    }
    return false;
}

// Looks at one axis only, so rectangles far apart on the other axis can still pass, and coinciding
// edges do not. For 0…100 against 40…160, minX passes (40) and maxX fails (160).
bool Rect::overlapsEdge(RectEdge edge, const Rect& o) const {
    switch (edge) {
    case RectEdge::minX:
        return minX() < o.minX() && o.minX() < maxX();
    case RectEdge::maxX:
        return minX() < o.maxX() && o.maxX() < maxX();
    case RectEdge::minY:
        return minY() < o.minY() && o.minY() < maxY();
    case RectEdge::maxY:
        return minY() < o.maxY() && o.maxY() < maxY();
    }
    return false;
}

} // namespace ov
