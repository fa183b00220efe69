/*
 * Turns rectangles and points into text for the user defaults and reads them back. Writing joins
 * the coordinates inside braces; reading goes by the order of the numbers alone, so both shapes
 * share one scanner that differs only in how many numbers it collects. The Defaultable
 * specialisations add the step to and from the stored string and keep an absent key apart from a
 * zero value.
 */
#include "appkit/preference_values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ov {
namespace {

// The numbers of a text in order: each starts at a digit, or at a sign or a point followed by a
// digit; everything else is passed over. Numbers beyond `count` are ignored, missing ones are 0.
template <std::size_t count> std::array<double, count> numbersIn(const std::string& text) {
    std::array<double, count> numbers{};
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    std::size_t found = 0;
    while (at < end && found < count) {
        // Looks past an optional sign and point without moving `at`, so "-.5" is parsed from its
        // sign while a lone "-" is skipped. "10-20" gives 10 and -20.
        const char* digits = at;
        if ((*digits == '-' || *digits == '+') && digits + 1 < end)
            ++digits;
        if (*digits == '.' && digits + 1 < end)
            ++digits;
        if (!isDigit(*digits)) {
            ++at;
            continue;
        }
        // from_chars takes no plus sign; a number it cannot hold counts as 0.
        const char* begin = *at == '+' ? at + 1 : at;
        double value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        numbers[found++] = error == std::errc() && std::isfinite(value) ? value : 0.0;
        // Resumes behind the number just parsed, even one out of range: "1e999, 7" gives 0 and 7.
        // The fallback of one character keeps the loop moving.
        at = stop > at ? stop : at + 1;
    }
    return numbers;
}

std::string number(double value) {
    // Seventeen significant digits tell any two doubles apart; with sign, point and exponent they
    // take at most 24 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

std::string stringFromRect(const Rect& rect) {
    return "{{" + number(rect.origin.x) + ", " + number(rect.origin.y) + "}, {" +
           number(rect.size.width) + ", " + number(rect.size.height) + "}}";
}

std::string stringFromPoint(Point point) {
    return "{" + number(point.x) + ", " + number(point.y) + "}";
}

Rect rectFromString(const std::string& text) {
    // "{{1, 2}, {3}}" gives x 1, y 2, width 3 and height 0.
    const auto n = numbersIn<4>(text);
    return Rect(n[0], n[1], n[2], n[3]);
}

Point pointFromString(const std::string& text) {
    const auto n = numbersIn<2>(text);
    return Point(n[0], n[1]);
}

std::optional<Rect> Defaultable<Rect>::read(const UserDefaults& defaults, const std::string& key) {
    const std::optional<std::string> text = defaults.string(key);
    if (!text)
        return std::nullopt;
    return rectFromString(*text);
}

void Defaultable<Rect>::write(UserDefaults& defaults, const std::string& key, const Rect& value) {
    defaults.set(key, PlistValue(stringFromRect(value)));
}

std::optional<Point> Defaultable<Point>::read(const UserDefaults& defaults,
                                              const std::string& key) {
    const std::optional<std::string> text = defaults.string(key);
    if (!text)
        return std::nullopt;
    return pointFromString(*text);
}

void Defaultable<Point>::write(UserDefaults& defaults, const std::string& key, Point value) {
    defaults.set(key, PlistValue(stringFromPoint(value)));
}

} // namespace ov
