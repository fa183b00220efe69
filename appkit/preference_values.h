// Rectangles and points of the library's geometry as user-defaults values: text in the form
// "{{x, y}, {w, h}}" and "{x, y}".
//
// Any thread, as UserDefaults. Reading takes the numbers of the text in order, whatever stands
// between them, and a number that is missing counts as 0: damaged text reads as what its numbers
// give, and text without numbers as the zero rectangle or point. Only an absent key (or a value
// that is not text) reads as none.
#pragma once

#include "appkit/geometry.h"
#include "foundation/defaultable.h"

#include <optional>
#include <string>

namespace ov {

[[nodiscard]] std::string stringFromRect(const Rect& rect);
[[nodiscard]] std::string stringFromPoint(Point point);
[[nodiscard]] Rect rectFromString(const std::string& text);
[[nodiscard]] Point pointFromString(const std::string& text);

template <> struct Defaultable<Rect> {
    static std::optional<Rect> read(const UserDefaults& defaults, const std::string& key);
    static void write(UserDefaults& defaults, const std::string& key, const Rect& value);
};

template <> struct Defaultable<Point> {
    static std::optional<Point> read(const UserDefaults& defaults, const std::string& key);
    static void write(UserDefaults& defaults, const std::string& key, Point value);
};

} // namespace ov
