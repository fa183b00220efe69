// Whole-number points, sizes and rectangles, an exact aspect ratio of two whole numbers, a video
// frame size (two 32-bit numbers), and the conversions between them and the floating-point
// geometry of geometry.h. Points, sizes and rectangles are stored as JSON arrays ([x, y],
// [width, height], [x, y, width, height]); an aspect ratio as {"width": w, "height": h}.
//
// Plain values: any thread. A conversion whose value does not fit the target (not finite, out of
// range, a maxX that overflows, a ratio of 0 : 0) and a stored value of the wrong shape throw
// OVError (kGeometryErrorDomain) instead of producing a wrong number; nothing else fails.
#pragma once

#include "appkit/geometry.h"

#include <concepts>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <utility>

namespace ov {

inline constexpr const char* kGeometryErrorDomain = "ov.Geometry";

enum class GeometryErrorCode {
    OutOfRange = 1, // a value that the target type cannot hold
    Degenerate = 2, // a ratio of 0 : 0, or one with a zero height
    BadStoredForm = 3,
};

namespace int_geometry_detail {
// The whole-number `value` as a signed 64-bit integer; throws OVError when it does not fit.
[[noreturn]] void throwOutOfRange(const char* what);
template <std::integral I> std::int64_t toInt64(I value) {
    if (!std::in_range<std::int64_t>(value))
        throwOutOfRange("a whole number beyond the signed 64-bit range");
    return static_cast<std::int64_t>(value);
}
template <std::integral I> std::int32_t toInt32(I value) {
    if (!std::in_range<std::int32_t>(value))
        throwOutOfRange("a video dimension beyond the signed 32-bit range");
    return static_cast<std::int32_t>(value);
}
} // namespace int_geometry_detail

// A video frame size: width and height as signed 32-bit integers.
struct VideoDimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;

    constexpr VideoDimensions() = default;
    constexpr VideoDimensions(std::int32_t w, std::int32_t h) : width(w), height(h) {}
    // Each value as a 32-bit integer; throws when one does not fit.
    template <std::integral I>
    requires(!std::same_as<I, std::int32_t>) VideoDimensions(I w, I h)
        : width(int_geometry_detail::toInt32(w)), height(int_geometry_detail::toInt32(h)) {}
    // Each rounded to the nearest whole number, ties away from zero; throws when one is not
    // finite or falls outside the 32-bit range.
    VideoDimensions(double w, double h);
    explicit VideoDimensions(Size size) : VideoDimensions(size.width, size.height) {}

    [[nodiscard]] Size asSize() const { return {width, height}; }

    friend constexpr bool operator==(const VideoDimensions&, const VideoDimensions&) = default;
};

struct IntPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;

    constexpr IntPoint() = default;
    constexpr IntPoint(std::int64_t x_, std::int64_t y_) : x(x_), y(y_) {}
    // Each coordinate with its fraction dropped (towards zero).
    explicit IntPoint(Point point);

    [[nodiscard]] static constexpr IntPoint Zero() { return {}; }
    [[nodiscard]] Point asPoint() const { return {x, y}; }

    friend constexpr bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct IntSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    constexpr IntSize() = default;
    constexpr IntSize(std::int64_t w, std::int64_t h) : width(w), height(h) {}
    // Each dimension with its fraction dropped (towards zero).
    explicit IntSize(Size size);
    explicit constexpr IntSize(VideoDimensions d) : width(d.width), height(d.height) {}

    [[nodiscard]] static constexpr IntSize Zero() { return {}; }
    [[nodiscard]] Size asSize() const { return {width, height}; }
    [[nodiscard]] Rect asRect() const { return {0.0, 0.0, double(width), double(height)}; }
    // Throws when a dimension does not fit in 32 bits.
    [[nodiscard]] VideoDimensions asVideoDimensions() const { return {width, height}; }

    // Each dimension times the factor, fraction dropped.
    [[nodiscard]] IntSize scaled(double s) const { return scaled(s, s); }
    [[nodiscard]] IntSize scaled(double sx, double sy) const;
    // Shrunk, keeping the proportions, until it fits inside `limit`; never enlarged; the shrunk
    // dimension rounded down (exact integer arithmetic).
    [[nodiscard]] IntSize scaledDownToFit(IntSize limit) const;

    friend constexpr bool operator==(const IntSize&, const IntSize&) = default;
};

struct IntRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    static const IntRect zero;

    constexpr IntRect() = default;
    constexpr IntRect(std::int64_t x_, std::int64_t y_, std::int64_t w, std::int64_t h)
        : x(x_), y(y_), width(w), height(h) {}
    // Four values of one integer type; throws when one does not fit in 64 bits.
    template <std::integral I>
    requires(!std::same_as<I, std::int64_t>) IntRect(I x_, I y_, I w, I h)
        : x(int_geometry_detail::toInt64(x_)), y(int_geometry_detail::toInt64(y_)),
          width(int_geometry_detail::toInt64(w)), height(int_geometry_detail::toInt64(h)) {}
    explicit constexpr IntRect(IntSize size) : width(size.width), height(size.height) {}
    // The stored origin and size (not the standardised edges), each towards zero.
    explicit IntRect(const Rect& rect);

    [[nodiscard]] std::int64_t minX() const { return x; }
    [[nodiscard]] std::int64_t minY() const { return y; }
    // x + width and y + height; throw when the sum overflows.
    [[nodiscard]] std::int64_t maxX() const;
    [[nodiscard]] std::int64_t maxY() const;
    [[nodiscard]] IntPoint origin() const { return {x, y}; }
    [[nodiscard]] IntSize size() const { return {width, height}; }
    [[nodiscard]] Size sizeCG() const { return {width, height}; }
    [[nodiscard]] Rect asCGRect() const { return {x, y, width, height}; }

    friend constexpr bool operator==(const IntRect&, const IntRect&) = default;
};

inline constexpr IntRect IntRect::zero{};

// Width : height, exact; 2 : 4 differs from 1 : 2.
struct AspectRatio {
    std::int64_t width = 0;
    std::int64_t height = 0;

    constexpr AspectRatio() = default;
    constexpr AspectRatio(std::int64_t w, std::int64_t h) : width(w), height(h) {}
    // Ratios from floating point keep one million as the height; they are never reduced.
    // Throw when the ratio is not finite or its width does not fit.
    explicit AspectRatio(double ratio);
    explicit AspectRatio(float ratio);
    [[nodiscard]] static AspectRatio from(Size size);
    // Reduced by the greatest common divisor; throws for 0 : 0.
    [[nodiscard]] static AspectRatio from(IntSize size);
    [[nodiscard]] static AspectRatio from(VideoDimensions dimensions);

    [[nodiscard]] static constexpr AspectRatio oneByOne() { return {1, 1}; }
    [[nodiscard]] static constexpr AspectRatio sixteenByNine() { return {16, 9}; }
    [[nodiscard]] static constexpr AspectRatio sixteenByTen() { return {16, 10}; }
    [[nodiscard]] static constexpr AspectRatio fourByThree() { return {4, 3}; }

    // width ÷ height in double precision, and in single precision.
    [[nodiscard]] double asDouble() const { return double(width) / double(height); }
    [[nodiscard]] double cgfloat() const { return asDouble(); }
    [[nodiscard]] float asFloat() const { return float(width) / float(height); }

    friend constexpr bool operator==(const AspectRatio&, const AspectRatio&) = default;
};

// Stored forms. The readers accept exactly the shapes named at the top and throw OVError
// (BadStoredForm) for anything else.
void to_json(nlohmann::json& json, const IntPoint& value);
void from_json(const nlohmann::json& json, IntPoint& value);
void to_json(nlohmann::json& json, const IntSize& value);
void from_json(const nlohmann::json& json, IntSize& value);
void to_json(nlohmann::json& json, const IntRect& value);
void from_json(const nlohmann::json& json, IntRect& value);
void to_json(nlohmann::json& json, const AspectRatio& value);
void from_json(const nlohmann::json& json, AspectRatio& value);

} // namespace ov
