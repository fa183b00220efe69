// Floating-point points, sizes and rectangles with the rectangle maths the user interface uses:
// centring, moving an edge, resizing against an edge, fitting and scaling, edge strips and tests.
//
// Coordinates grow to the right and upwards: maxY is the top edge. A rectangle stores an origin
// and a size, either of which may be negative; minX … maxY, width() and height() are standardised
// readings (a negative width covers x + width … x), and each operation says whether it reads the
// stored fields or the standardised ones. Conversions to and from Qt's y-down types are in
// geometry_qt.h; nothing here depends on Qt.
//
// Plain values: any thread. Nothing allocates or reports errors; the divisions follow
// floating-point arithmetic for zero divisors.
#pragma once

#include <concepts>

namespace ov {

struct Rect;

// The four edges of a rectangle, numbered as the toolkit numbers them.
enum class RectEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

// Which coordinate stays put when Rect::resizeWidth or Rect::resizeHeight changes a size.
enum class ResizeAnchor { minX, midX, maxX, minY, midY, maxY };

// How withIntegralOrigin and withIntegralSize round; the caller always names one.
enum class RoundingRule {
    toNearestOrAwayFromZero,
    toNearestOrEven,
    up,
    down,
    towardZero,
    awayFromZero
};

[[nodiscard]] double roundedBy(double value, RoundingRule rule);

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    template <std::integral I>
    constexpr Point(I x_, I y_) : x(static_cast<double>(x_)), y(static_cast<double>(y_)) {}

    [[nodiscard]] Point scaled(double s) const { return {x * s, y * s}; }
    [[nodiscard]] Point scaled(double sx, double sy) const { return {x * sx, y * sy}; }
    // Clamped into r's standardised extent, lower bound first; a coordinate that is not a
    // number becomes the lower bound.
    [[nodiscard]] Point limitedToRect(const Rect& r) const;
    // Each coordinate to the nearest whole number, ties away from zero.
    [[nodiscard]] Point rounded() const;
    [[nodiscard]] Point floored() const;

    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    template <std::integral I>
    constexpr Size(I w, I h) : width(static_cast<double>(w)), height(static_cast<double>(h)) {}

    // The largest size of `aspectRatio` (width ÷ height) inside maxSize.
    [[nodiscard]] static Size fitting(double aspectRatio, Size maxSize);
    // The smallest size of `aspectRatio` that covers minSize.
    [[nodiscard]] static Size covering(double aspectRatio, Size minSize);

    [[nodiscard]] Size scaled(double s) const { return {width * s, height * s}; }
    [[nodiscard]] Size scaled(double sx, double sy) const { return {width * sx, height * sy}; }
    // Shrunk, keeping the proportions, until it fits inside `limit`; never enlarged. The
    // shrunk dimension is rounded down to a whole number.
    [[nodiscard]] Size scaledDownToFit(Size limit) const;
    // The largest size with these proportions inside `limit`, scaling up or down.
    [[nodiscard]] Size scaledUpOrDownToFit(Size limit) const;

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    template <std::integral I> constexpr Rect(I x, I y, I w, I h) : origin(x, y), size(w, h) {}

    // The smallest rectangle with both points on its corners.
    [[nodiscard]] static Rect between(Point a, Point b);
    [[nodiscard]] static Rect makeCenteredOn(Point center, double width, double height);
    [[nodiscard]] static Rect makeCenteredIn(const Rect& r, double width, double height);
    // At `origin`, with Size::fitting(aspectRatio, maxSize) or Size::covering(…, minSize).
    [[nodiscard]] static Rect makeFitting(Point origin, double aspectRatio, Size maxSize);
    [[nodiscard]] static Rect makeCovering(Point origin, double aspectRatio, Size minSize);

    // Standardised readings.
    [[nodiscard]] double minX() const;
    [[nodiscard]] double midX() const;
    [[nodiscard]] double maxX() const;
    [[nodiscard]] double minY() const;
    [[nodiscard]] double midY() const;
    [[nodiscard]] double maxY() const;
    [[nodiscard]] double width() const;
    [[nodiscard]] double height() const;

    // (midX, midY).
    [[nodiscard]] Point center() const { return {midX(), midY()}; }
    // (minX + width × 0.5, minY + height × 0.5).
    [[nodiscard]] Point middle() const;
    // Half the stored width and height.
    [[nodiscard]] double halfWidth() const { return size.width * 0.5; }
    [[nodiscard]] double halfHeight() const { return size.height * 0.5; }

    // Copies with the stored size, centred on a point or over another rectangle.
    [[nodiscard]] Rect centeredOn(Point p) const;
    [[nodiscard]] Rect centeredIn(const Rect& r) const;

    // Copies moved so that one edge or the centre line lies on v.
    [[nodiscard]] Rect movingMinX(double v) const;
    [[nodiscard]] Rect movingMinY(double v) const;
    [[nodiscard]] Rect movingMaxX(double v) const;
    [[nodiscard]] Rect movingMaxY(double v) const;
    [[nodiscard]] Rect movingMidX(double v) const;
    [[nodiscard]] Rect movingMidY(double v) const;
    // The same moves in place.
    void moveMinX(double v) { *this = movingMinX(v); }
    void moveMinY(double v) { *this = movingMinY(v); }
    void moveMaxX(double v) { *this = movingMaxX(v); }
    void moveMaxY(double v) { *this = movingMaxY(v); }
    void moveMidX(double v) { *this = movingMidX(v); }
    void moveMidY(double v) { *this = movingMidY(v); }

    [[nodiscard]] Rect moved(Point to) const { return {to, size}; }
    [[nodiscard]] Rect offset(Point by) const { return {origin + by, size}; }

    // In-place resizing with the opposite edge fixed. The min-edge forms let the size go
    // negative; the max-edge forms stop it at zero.
    void resizeMinX(double v);
    void resizeMinY(double v);
    void resizeMaxX(double v);
    void resizeMaxY(double v);
    // Sets the stored width (height) keeping the anchor's coordinate. An anchor of the other
    // axis is a programming mistake; it acts as the anchor in the same place on this axis.
    void resizeWidth(double width, ResizeAnchor anchor);
    void resizeHeight(double height, ResizeAnchor anchor);

    [[nodiscard]] Rect scaled(double s) const;
    [[nodiscard]] Rect scaled(double sx, double sy) const;
    // Scales the size keeping fixed the point at normalised position `about` (0…1 per axis).
    [[nodiscard]] Rect scaled(double sx, double sy, Point about) const;
    // Origin kept; the size as Size::scaledUpOrDownToFit.
    [[nodiscard]] Rect scaledUpOrDownToFill(Size limit) const;
    // Origin kept; the stored size as Size::scaledDownToFit.
    [[nodiscard]] Rect scaledDownToFit(Size limit) const;
    // A copy moved, size unchanged, to lie inside `bounds` (min edges first, then max edges). A
    // rectangle larger than the bounds ends flush with their max edges.
    [[nodiscard]] Rect move(const Rect& intoRect) const;
    // A copy shrunk to fit the bounds' size (keeping proportions when asked), then moved inside.
    [[nodiscard]] Rect fit(const Rect& inRect, bool maintainingAspectRatio) const;
    [[nodiscard]] Rect withIntegralOrigin(RoundingRule rounding) const;
    [[nodiscard]] Rect withIntegralSize(RoundingRule rounding) const;

    // Stored fields divided by (multiplied with) the size of the cropped picture.
    [[nodiscard]] static Rect normalize(const Rect& rect, Size cropping);
    [[nodiscard]] static Rect denormalize(const Rect& rect, Size cropping);

    // A strip of `thickness` along `edge`: inset 0 lies wholly outside the rectangle, 1 wholly
    // inside; the inset is clamped to 0…1 and a value that is not a number counts as 0.
    [[nodiscard]] Rect rectFor(RectEdge edge, double thickness, double inset) const;
    // Whether this rectangle's `edge` lies on the opposite edge of `other` along its whole
    // extent (exact comparisons).
    [[nodiscard]] bool sharesEdge(RectEdge edge, const Rect& other) const;
    // Whether `other`'s `edge` lies strictly inside this rectangle's span on that axis.
    [[nodiscard]] bool overlapsEdge(RectEdge edge, const Rect& other) const;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace ov
