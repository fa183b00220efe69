// Interactive resizing of a rectangle by one of its eight handles: the rectangle a drag gives,
// with a minimum size, bounds, whole-number edges, resizing about the centre and a kept aspect
// ratio; the smallest and largest rectangles the same drag can give; and the nine reference
// points of a rectangle.
//
// Coordinates grow upwards (geometry.h): the `top` handle lies on the max-Y edge. Without
// `fromCenter` the handle opposite the dragged one never moves.
//
// Pure functions on values: any thread. Nothing fails; an aspect ratio that is not positive and
// finite is treated as if preserveAspect were off. When the minimum size does not fit inside the
// bounds, the minimum wins for `top` and `right` drags without `fromCenter`, the bounds in every
// other edge drag, and corners stay between the two.
#pragma once

#include "appkit/geometry.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace ov {

enum class NinePointRectangleLocation {
    center = 0,
    topLeft = 1,
    top = 2,
    topRight = 3,
    right = 4,
    bottomRight = 5,
    bottom = 6,
    bottomLeft = 7,
    left = 8,
};

// The location with that raw value; none outside 0…8.
[[nodiscard]] std::optional<NinePointRectangleLocation>
ninePointRectangleLocationFromRawValue(std::int64_t rawValue);

// Stored as its raw value; a reader throws OVError (kGeometryErrorDomain) for anything but a
// whole number 0…8.
void to_json(nlohmann::json& json, NinePointRectangleLocation value);
void from_json(const nlohmann::json& json, NinePointRectangleLocation& value);

enum class RectHandle { top, right, bottom, left, topLeft, topRight, bottomRight, bottomLeft };

// Where the handle sits on `rect` (standardised readings).
[[nodiscard]] Point handlePoint(RectHandle handle, const Rect& rect);
[[nodiscard]] RectHandle oppositeHandle(RectHandle handle);

struct ResizeRectOptions {
    Size minSize;
    Rect maxBounds;
    bool integralUnits;
    bool fromCenter;
    bool preserveAspect;
    double aspectRatio; // width ÷ height, used with preserveAspect

    ResizeRectOptions(Size minSize_, Rect maxBounds_, bool integralUnits_, bool fromCenter_,
                      bool preserveAspect_, double aspectRatio_)
        : minSize(minSize_), maxBounds(maxBounds_), integralUnits(integralUnits_),
          fromCenter(fromCenter_), preserveAspect(preserveAspect_), aspectRatio(aspectRatio_) {}
};

// The rectangle after dragging `handle` of `rect` by `dragOffset`.
[[nodiscard]] Rect resizeRect(const Rect& rect, RectHandle fromHandle, Point dragOffset,
                              const ResizeRectOptions& options);
// The smallest and the largest rectangle that dragging `handle` can give; both ignore the drag.
[[nodiscard]] Rect minResizeRect(const Rect& rect, RectHandle fromHandle, Point dragOffset,
                                 const ResizeRectOptions& options);
[[nodiscard]] Rect maxResizeRect(const Rect& rect, RectHandle fromHandle, Point dragOffset,
                                 const ResizeRectOptions& options);

} // namespace ov
