// Rectangles and points of the library's geometry as user-defaults values: text in the form
// "{{x, y}, {w, h}}" and "{x, y}".
//
// Any thread, as UserDefaults. A stored text that is not exactly in that form (damaged, or text
// without numbers) reads as none, never as a zero rectangle.
#pragma once

#include "appkit/geometry.h"
#include "foundation/defaultable.h"

#include <optional>
#include <string>

namespace ov {

[[nodiscard]] std::string stringFromRect(const Rect& rect);
[[nodiscard]] std::string stringFromPoint(Point point);
[[nodiscard]] std::optional<Rect> rectFromString(const std::string& text);
[[nodiscard]] std::optional<Point> pointFromString(const std::string& text);

template <> struct Defaultable<Rect> {
    static std::optional<Rect> read(const UserDefaults& defaults, const std::string& key);
    static void write(UserDefaults& defaults, const std::string& key, const Rect& value);
};

template <> struct Defaultable<Point> {
    static std::optional<Point> read(const UserDefaults& defaults, const std::string& key);
    static void write(UserDefaults& defaults, const std::string& key, Point value);
};

} // namespace ov
