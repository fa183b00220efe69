/*
 * Converts floating-point geometry to whole numbers, fits one size inside another, reduces ratios
 * and maps these values to and from JSON. Doubles are tested against the target's range before the
 * cast, because casting an out-of-range double to an integer is undefined. The helpers throw
 * OVError in one domain, with a code for range, degenerate ratio or bad stored form. JSON readers
 * assign their target after validation, so a throw leaves it unchanged.
 */
#include "appkit/int_geometry.h"

#include "foundation/ov_error.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>

namespace ov {

namespace int_geometry_detail {

void throwOutOfRange(const char* what) {
    throw OVError(kGeometryErrorDomain, static_cast<int>(GeometryErrorCode::OutOfRange), what);
}

} // namespace int_geometry_detail

namespace {

using int_geometry_detail::throwOutOfRange;

// 2^63: the first double beyond the signed 64-bit range.
constexpr double kInt64Limit = 9223372036854775808.0;

// The whole part of a finite value within the signed 64-bit range.
std::int64_t truncatedToInt64(double value) {
    const double whole = std::trunc(value);
    // Written as a negated range so that NaN, for which both comparisons are false, throws too.
    // The upper bound is exclusive because 2^63 does not fit, while −2^63 does.
    if (!(whole >= -kInt64Limit && whole < kInt64Limit))
        throwOutOfRange("a coordinate that is not a finite number within the 64-bit range");
    return static_cast<std::int64_t>(whole);
}

std::int32_t roundedToInt32(double value) {
    // The upper bound is tested before rounding and the lower one after it: 2147483647.4 throws,
    // while −2147483648.4 rounds to −2147483648 and passes. NaN and +infinity stop here, −infinity
    // at the second test.
    if (!(value <= 2147483647.0))
        throwOutOfRange("a video dimension that is not a finite number within the 32-bit range");
    const double rounded = std::round(value);
    if (!(rounded >= -2147483648.0))
        throwOutOfRange("a video dimension that is not a finite number within the 32-bit range");
    return static_cast<std::int32_t>(rounded);
}

// ⌊numerator × factor ÷ denominator⌋ without overflow or rounding on the way.
std::int64_t floorOfProductQuotient(std::int64_t numerator, std::int64_t factor,
                                    std::int64_t denominator) {
    const __int128 product = static_cast<__int128>(numerator) * factor;
    __int128 quotient = product / denominator;
    // Division drops the fraction towards zero, so a negative inexact result is lowered by one: −7
    // ÷ 2 gives −3, then −4.
    if (product % denominator != 0 && ((product < 0) != (denominator < 0)))
        --quotient;
    if (quotient > std::numeric_limits<std::int64_t>::max() ||
        quotient < std::numeric_limits<std::int64_t>::min())
        throwOutOfRange("a fitted size beyond the signed 64-bit range");
    return static_cast<std::int64_t>(quotient);
}

std::int64_t ratioWidthFromScaledRatio(double scaledRatio) {
    const double rounded = std::round(scaledRatio);
    if (!(rounded >= -kInt64Limit && rounded < kInt64Limit))
        throw OVError(kGeometryErrorDomain, static_cast<int>(GeometryErrorCode::Degenerate),
                      "an aspect ratio that is not a finite number");
    return static_cast<std::int64_t>(rounded);
}

// Height of ratios made from floating point: 1.5 becomes 1500000 : 1000000. The constructors
// multiply by the same number as a literal, so the two must change together.
constexpr std::int64_t kRatioScale = 1000000;

[[noreturn]] void throwBadStoredForm(const std::string& what) {
    throw OVError(kGeometryErrorDomain, static_cast<int>(GeometryErrorCode::BadStoredForm), what);
}

std::int64_t storedInteger(const nlohmann::json& json, const char* typeName) {
    if (json.is_number_integer()) {
        // The library counts unsigned values as integers too, and reading one above the signed
        // maximum would wrap silently. A number written as 2.0 is floating point and is refused
        // below.
        if (json.is_number_unsigned() &&
            json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throwBadStoredForm(std::string("a stored ") + typeName +
                               " holds a number beyond the signed 64-bit range");
        return json.get<std::int64_t>();
    }
    throwBadStoredForm(std::string("a stored ") + typeName + " holds " + json.type_name() +
                       " where a whole number belongs");
}

// The elements of an array of exactly `count` whole numbers.
std::vector<std::int64_t> storedIntegers(const nlohmann::json& json, std::size_t count,
                                         const char* typeName) {
    if (!json.is_array() || json.size() != count)
        throwBadStoredForm(std::string("a stored ") + typeName + " must be an array of " +
                           std::to_string(count) + " whole numbers");
    std::vector<std::int64_t> values;
    for (const auto& element : json)
        values.push_back(storedInteger(element, typeName));
    return values;
}

} // namespace

VideoDimensions::VideoDimensions(double w, double h)
    : width(roundedToInt32(w)), height(roundedToInt32(h)) {}

IntPoint::IntPoint(Point point) : x(truncatedToInt64(point.x)), y(truncatedToInt64(point.y)) {}

IntSize::IntSize(Size size)
    : width(truncatedToInt64(size.width)), height(truncatedToInt64(size.height)) {}

IntSize IntSize::scaled(double sx, double sy) const {
    // Computed in doubles, so a product just short of a whole number loses one: 100 × 0.29 is
    // 28.999… and gives 28.
    return {truncatedToInt64(double(width) * sx), truncatedToInt64(double(height) * sy)};
}

// Width is fitted first, then height if the candidate is still too tall: 1920 × 1080 in 1280 × 600
// gives 1280 × 720, then 1066 × 600. The second step starts from the original size, so the first
// rounding does not carry over. For limits of zero or more, each division is by a positive
// dimension.
IntSize IntSize::scaledDownToFit(IntSize limit) const {
    IntSize candidate = *this;
    if (limit.width < width)
        candidate = {limit.width, floorOfProductQuotient(limit.width, height, width)};
    if (candidate.height > limit.height)
        return {floorOfProductQuotient(limit.height, width, height), limit.height};
    return candidate;
}

IntRect::IntRect(const Rect& rect)
    : x(truncatedToInt64(rect.origin.x)), y(truncatedToInt64(rect.origin.y)),
      width(truncatedToInt64(rect.size.width)), height(truncatedToInt64(rect.size.height)) {}

std::int64_t IntRect::maxX() const {
    std::int64_t sum = 0;
    // Signed overflow is undefined in C++, so the builtin detects it instead.
    if (__builtin_add_overflow(x, width, &sum))
        throwOutOfRange("a rectangle whose right edge lies beyond the 64-bit range");
    return sum;
}

std::int64_t IntRect::maxY() const {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(y, height, &sum))
        throwOutOfRange("a rectangle whose top edge lies beyond the 64-bit range");
    return sum;
}

AspectRatio::AspectRatio(double ratio)
    : width(ratioWidthFromScaledRatio(ratio * 1000000.0)), height(kRatioScale) {}

AspectRatio::AspectRatio(float ratio)
    : width(ratioWidthFromScaledRatio(double(ratio * 1000000.0f))), height(kRatioScale) {}

AspectRatio AspectRatio::from(Size size) {
    // A zero height yields infinity or NaN, which the constructor refuses as Degenerate.
    AspectRatio ratio(size.width / size.height);
    return ratio;
}

AspectRatio AspectRatio::from(IntSize size) {
    // The divisor of two zeros is 0 and would be divided by below; a single zero is fine, as 5 : 0
    // becomes 1 : 0.
    if (size.width == 0 && size.height == 0)
        throw OVError(kGeometryErrorDomain, static_cast<int>(GeometryErrorCode::Degenerate),
                      "an aspect ratio of 0 : 0");
    // std::gcd works on magnitudes; Euclid's remainder keeps the dividend's sign, which only
    // matters for negative sizes and gives the same magnitude.
    const auto magnitude = [](std::int64_t v) -> std::uint64_t {
        // Negated as unsigned because −2^63 has no positive signed counterpart.
        return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
    };
    const std::uint64_t divisor = std::gcd(magnitude(size.width), magnitude(size.height));
    if (divisor > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        throwOutOfRange("an aspect ratio beyond the signed 64-bit range");
    const auto g = static_cast<std::int64_t>(divisor);
    // 1920 × 1080 has divisor 120 and gives 16 : 9; the divisor is positive, so signs stay.
    return {size.width / g, size.height / g};
}

AspectRatio AspectRatio::from(VideoDimensions dimensions) {
    return from(IntSize(dimensions));
}

void to_json(nlohmann::json& json, const IntPoint& value) {
    json = {value.x, value.y};
}

void from_json(const nlohmann::json& json, IntPoint& value) {
    const auto v = storedIntegers(json, 2, "point");
    value = {v[0], v[1]};
}

void to_json(nlohmann::json& json, const IntSize& value) {
    json = {value.width, value.height};
}

void from_json(const nlohmann::json& json, IntSize& value) {
    const auto v = storedIntegers(json, 2, "size");
    value = {v[0], v[1]};
}

void to_json(nlohmann::json& json, const IntRect& value) {
    json = {value.x, value.y, value.width, value.height};
}

void from_json(const nlohmann::json& json, IntRect& value) {
    const auto v = storedIntegers(json, 4, "rectangle");
    value = {v[0], v[1], v[2], v[3]};
}

void to_json(nlohmann::json& json, const AspectRatio& value) {
    // Inner lists that start with a string make the library build an object; the plain number
    // lists above become arrays.
    json = nlohmann::json{{"width", value.width}, {"height", value.height}};
}

void from_json(const nlohmann::json& json, AspectRatio& value) {
    // Checked first, since indexing a const object by a missing key is undefined.
    if (!json.is_object() || !json.contains("width") || !json.contains("height"))
        throwBadStoredForm("a stored aspect ratio must be an object with \"width\" and \"height\"");
    value = {storedInteger(json["width"], "aspect ratio"),
             storedInteger(json["height"], "aspect ratio")};
}

} // namespace ov
