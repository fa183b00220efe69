/*
 * Computes the rectangle that results from dragging one of eight handles, within a minimum size
 * and outer bounds, optionally keeping an aspect ratio or the centre. The resize first derives the
 * largest and smallest rectangles allowed for the handle, then clamps the dragged edge or corner
 * between them. From that it works out only a size; the position follows from keeping the opposite
 * handle, or the centre, where it was. Y grows upwards here, so top handles lie on maxY. A stored
 * form for nine-point locations is also converted and checked.
 */
#include "appkit/rect_handles.h"

#include "appkit/int_geometry.h"
#include "foundation/ov_error.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace ov {

std::optional<NinePointRectangleLocation> ninePointRectangleLocationFromRawValue(std::int64_t raw) {
    // The range check must precede the cast, so that only the values 0 to 8 become a location.
    if (raw < 0 || raw > 8)
        return std::nullopt;
    return static_cast<NinePointRectangleLocation>(raw);
}

void to_json(nlohmann::json& json, NinePointRectangleLocation value) {
    json = static_cast<std::int64_t>(value);
}

void from_json(const nlohmann::json& json, NinePointRectangleLocation& value) {
    std::optional<NinePointRectangleLocation> location;
    // Unsigned numbers are compared before they are converted, so one beyond the signed range
    // never reaches the conversion. A fraction such as 4.5 is not an integer and is refused, as is
    // text.
    if (json.is_number_integer() && !(json.is_number_unsigned() && json.get<std::uint64_t>() > 8))
        location = ninePointRectangleLocationFromRawValue(json.get<std::int64_t>());
    if (!location)
        throw OVError(kGeometryErrorDomain, static_cast<int>(GeometryErrorCode::BadStoredForm),
                      "a stored rectangle location must be a whole number from 0 to 8");
    // Assigned only after the checks, so the caller's value is untouched when this throws.
    value = *location;
}

Point handlePoint(RectHandle handle, const Rect& r) {
    switch (handle) {
    case RectHandle::top:
        return {r.midX(), r.maxY()};
    case RectHandle::right:
        return {r.maxX(), r.midY()};
    case RectHandle::bottom:
        return {r.midX(), r.minY()};
    case RectHandle::left:
        return {r.minX(), r.midY()};
    case RectHandle::topLeft:
        return {r.minX(), r.maxY()};
    case RectHandle::topRight:
        return {r.maxX(), r.maxY()};
    case RectHandle::bottomRight:
        return {r.maxX(), r.minY()};
    case RectHandle::bottomLeft:
        return {r.minX(), r.minY()};
    }
    // Reached only by a value outside the enumeration.
    return {};
}

RectHandle oppositeHandle(RectHandle handle) {
    switch (handle) {
    case RectHandle::top:
        return RectHandle::bottom;
    case RectHandle::right:
        return RectHandle::left;
    case RectHandle::bottom:
        return RectHandle::top;
    case RectHandle::left:
        return RectHandle::right;
    case RectHandle::topLeft:
        return RectHandle::bottomRight;
    case RectHandle::topRight:
        return RectHandle::bottomLeft;
    case RectHandle::bottomRight:
        return RectHandle::topLeft;
    case RectHandle::bottomLeft:
        return RectHandle::topRight;
    }
    return handle;
}

namespace {

// A corner belongs to one vertical and one horizontal set, an edge to just one set. A left handle
// is therefore in neither the top nor the bottom set, which the growth limits rely on.
bool inTopSet(RectHandle h) {
    return h == RectHandle::topLeft || h == RectHandle::top || h == RectHandle::topRight;
}
bool inBottomSet(RectHandle h) {
    return h == RectHandle::bottomLeft || h == RectHandle::bottom || h == RectHandle::bottomRight;
}
bool inLeftSet(RectHandle h) {
    return h == RectHandle::topLeft || h == RectHandle::left || h == RectHandle::bottomLeft;
}
bool inRightSet(RectHandle h) {
    return h == RectHandle::topRight || h == RectHandle::right || h == RectHandle::bottomRight;
}
bool isHorizontalEdge(RectHandle h) {
    return h == RectHandle::top || h == RectHandle::bottom;
}
bool isVerticalEdge(RectHandle h) {
    return h == RectHandle::left || h == RectHandle::right;
}

// The rectangle of `size` whose handle point for `handle` lies on `p`.
Rect anchored(Size size, RectHandle handle, Point p) {
    // An edge handle fixes one axis and centres the other on p: size 4 by 2 with its top handle at
    // (10, 10) gives origin (8, 8).
    const double w = size.width;
    const double h = size.height;
    switch (handle) {
    case RectHandle::top:
        return {p.x - 0.5 * w, p.y - h, w, h};
    case RectHandle::right:
        return {p.x - w, p.y - 0.5 * h, w, h};
    case RectHandle::bottom:
        return {p.x - 0.5 * w, p.y, w, h};
    case RectHandle::left:
        return {p.x, p.y - 0.5 * h, w, h};
    case RectHandle::topLeft:
        return {p.x, p.y - h, w, h};
    case RectHandle::topRight:
        return {p.x - w, p.y - h, w, h};
    case RectHandle::bottomRight:
        return {p.x - w, p.y, w, h};
    case RectHandle::bottomLeft:
        return {p.x, p.y, w, h};
    }
    return {p, size};
}

// Without `fromCenter` the size is anchored where the opposite handle sits on r; with it, the
// size is centred on r.
Rect placed(const Rect& r, Size size, RectHandle handle, bool fromCenter) {
    if (fromCenter)
        return {r.midX() - 0.5 * size.width, r.midY() - 0.5 * size.height, size.width, size.height};
    // Shrinking {0, 0, 10, 10} to 4 by 4 by its topRight handle holds bottomLeft and gives {0, 0,
    // 4, 4}; from the centre it gives {3, 3, 4, 4}.
    const RectHandle opposite = oppositeHandle(handle);
    return anchored(size, opposite, handlePoint(opposite, r));
}

// A ratio that is not positive and finite cannot be kept; such options resize freely.
bool keepsAspect(const ResizeRectOptions& options) {
    // The ratio is width over height. Infinity would pass the comparison with 0, hence the
    // separate finite test.
    return options.preserveAspect && std::isfinite(options.aspectRatio) && options.aspectRatio > 0;
}

} // namespace

Rect minResizeRect(const Rect& r, RectHandle handle, Point, const ResizeRectOptions& options) {
    Size size = options.minSize;
    if (keepsAspect(options)) {
        // Enlarges one side so that the ratio holds and neither minimum is undercut. With ratio 2,
        // a minimum of 10 by 10 becomes 20 by 10, and 30 by 10 becomes 30 by 15.
        const double a = options.aspectRatio;
        size = size.height > size.width / a ? Size(a * size.height, size.height)
                                            : Size(size.width, size.width / a);
    }
    return placed(r, size, handle, options.fromCenter);
}

Rect maxResizeRect(const Rect& r, RectHandle handle, Point, const ResizeRectOptions& options) {
    const Rect& bounds = options.maxBounds;
    const bool fromCenter = options.fromCenter;
    const bool preserve = keepsAspect(options);

    // Room between each side of r and the bounds; negative where r already reaches past them,
    // which makes the limit smaller than r.
    const double slackLeft = r.minX() - bounds.minX();
    const double slackBottom = r.minY() - bounds.minY();
    const double slackRight = bounds.maxX() - r.maxX();
    const double slackTop = bounds.maxY() - r.maxY();

    double hx = 0;
    double vy = 0;
    if (fromCenter) {
        // Growth from the centre moves both sides equally, so the tighter side decides.
        hx = std::min(slackRight, slackLeft);
        vy = std::min(slackBottom, slackTop);
    } else {
        // An axis the handle does not drag can only grow evenly about its middle, so it too takes
        // the tighter side.
        vy = inTopSet(handle)      ? slackTop
             : inBottomSet(handle) ? slackBottom
                                   : std::min(slackTop, slackBottom);
        hx = inLeftSet(handle)    ? slackLeft
             : inRightSet(handle) ? slackRight
                                  : std::min(slackRight, slackLeft);
    }

    if (preserve) {
        // fx and fy count how many sides grow by hx and vy. An edge handle that keeps the ratio
        // grows one side along the drag and both sides across it.
        double fx = 1;
        double fy = 1;
        if (fromCenter) {
            fx = fy = 2;
        } else if (isHorizontalEdge(handle)) {
            fx = 2;
        } else if (isVerticalEdge(handle)) {
            fy = 2;
        }
        const double a = options.aspectRatio;
        const double w = r.size.width + fx * hx;
        const double h = r.size.height + fy * vy;
        // The largest size with the ratio inside w by h, turned back into growth per side. For
        // {10, 10, 10, 10} in bounds {0, 0, 40, 40}, right handle and ratio 2, w and h are both
        // 30, fitted is 30 by 15, so hx is 20 and vy 2.5.
        const Size fitted = h < w / a ? Size(a * h, h) : Size(w, w / a);
        hx = (fitted.width - r.size.width) / fx;
        vy = (fitted.height - r.size.height) / fy;
    }

    // Growth across the dragged axis of an edge handle comes from two steps, one per side; with
    // fromCenter each of them grows its own side only, so the total stays what the ratio allows.
    const bool crossGrowth = preserve && (isHorizontalEdge(handle) || isVerticalEdge(handle));
    Rect m = r;
    const bool growTop = inTopSet(handle) || (preserve && isVerticalEdge(handle));
    const bool growLeft = inLeftSet(handle) || (preserve && isHorizontalEdge(handle));
    const bool growRight = inRightSet(handle) || (preserve && isHorizontalEdge(handle));
    const bool growBottom = inBottomSet(handle) || (preserve && isVerticalEdge(handle));
    const bool mirrorVertical = fromCenter && !(crossGrowth && isVerticalEdge(handle));
    const bool mirrorHorizontal = fromCenter && !(crossGrowth && isHorizontalEdge(handle));
    if (growTop) {
        m.resizeMaxY(m.maxY() + vy);
        if (mirrorVertical)
            m.resizeMinY(m.minY() - vy);
    }
    if (growLeft) {
        m.resizeMinX(m.minX() - hx);
        if (mirrorHorizontal)
            m.resizeMaxX(m.maxX() + hx);
    }
    if (growRight) {
        m.resizeMaxX(m.maxX() + hx);
        if (mirrorHorizontal)
            m.resizeMinX(m.minX() - hx);
    }
    if (growBottom) {
        m.resizeMinY(m.minY() - vy);
        if (mirrorVertical)
            m.resizeMaxY(m.maxY() + vy);
    }
    // Only the size of m counts; its position is worked out afresh.
    return placed(r, {m.width(), m.height()}, handle, fromCenter);
}

Rect resizeRect(const Rect& r, RectHandle handle, Point d, const ResizeRectOptions& options) {
    const Rect mx = maxResizeRect(r, handle, d, options);
    const Rect mn = minResizeRect(r, handle, d, options);
    const bool fromCenter = options.fromCenter;
    const bool preserve = keepsAspect(options);
    const double a = options.aspectRatio;

    double w = r.size.width;
    double h = r.size.height;
    switch (handle) {
    case RectHandle::topLeft:
    case RectHandle::topRight:
    case RectHandle::bottomRight:
    case RectHandle::bottomLeft: {
        // The dragged corner may move between the corner of the smallest rectangle and that of the
        // bounds.
        const Rect zone =
            Rect::between(handlePoint(handle, mn), handlePoint(handle, options.maxBounds));
        Point t = (handlePoint(handle, r) + d).limitedToRect(zone);
        if (fromCenter) {
            // The opposite corner moves outwards as well, so the point must also stay inside the
            // largest rectangle, which accounts for the room on both sides.
            t = t.limitedToRect(mx);
            w = 2 * std::fabs(r.midX() - t.x);
            h = 2 * std::fabs(r.midY() - t.y);
        } else {
            const Point o = handlePoint(oppositeHandle(handle), r);
            w = std::fabs(t.x - o.x);
            h = std::fabs(t.y - o.y);
        }
        if (preserve) {
            // Shortens the side that is too long for the ratio: 20 by 12 becomes 12 by 12 with
            // ratio 1 and 20 by 10 with ratio 2. The minimum already has the ratio, so raising
            // both sides to it keeps the ratio.
            if (w / a > h)
                w = a * h;
            else
                h = w / a;
            w = std::max(w, mn.width());
            h = std::max(h, mn.height());
        }
        break;
    }
    case RectHandle::top: {
        const double v = r.maxY() + d.y;
        if (fromCenter) {
            // Should the limits conflict, the largest rectangle wins here, while the nesting in
            // the other branch lets the smallest win. Each unit the top moves counts twice: a
            // height of 10 pulled up by 3 becomes 16, against 13 without the centre.
            const double t = std::min(std::max(v, mn.maxY()), mx.maxY());
            h = 2 * (t - r.maxY()) + r.size.height;
        } else {
            const double t = std::max(mn.maxY(), std::min(mx.maxY(), v));
            // The inner minimum keeps the height from going below zero when t lies under the
            // origin.
            h = t - std::min(r.origin.y, t);
        }
        if (preserve)
            w = std::max(a * h, mn.width());
        break;
    }
    case RectHandle::right: {
        const double v = r.maxX() + d.x;
        if (fromCenter) {
            const double t = std::min(std::max(v, mn.maxX()), mx.maxX());
            w = 2 * (t - r.maxX()) + r.size.width;
        } else {
            const double t = std::max(mn.maxX(), std::min(mx.maxX(), v));
            w = t - std::min(r.origin.x, t);
        }
        if (preserve)
            h = std::max(w / a, mn.height());
        break;
    }
    case RectHandle::bottom: {
        // Signs are reversed against the top: a smaller t means a taller rectangle, so the largest
        // rectangle gives the lower limit, and it wins a conflict. Moving the bottom of a height
        // of 10 up by 3 leaves 7, or 4 from the centre.
        const double t = std::max(mx.minY(), std::min(mn.minY(), r.minY() + d.y));
        h = fromCenter ? r.size.height - 2 * (t - r.minY()) : r.size.height - (t - r.origin.y);
        if (preserve)
            w = std::max(a * h, mn.width());
        break;
    }
    case RectHandle::left: {
        const double t = std::max(mx.minX(), std::min(mn.minX(), r.minX() + d.x));
        w = fromCenter ? r.size.width - 2 * (t - r.minX()) : r.size.width - (t - r.origin.x);
        if (preserve)
            h = std::max(w / a, mn.height());
        break;
    }
    }

    Rect result = placed(r, {w, h}, handle, fromCenter);
    if (options.integralUnits) {
        // Rounds the edges and derives the size from them, so that both sides land on whole units.
        // A span from 0.4 to 10.6 becomes 0 to 11, whereas rounding its width of 10.2 would give
        // 10.
        const double minX = std::round(result.minX());
        const double minY = std::round(result.minY());
        result = {minX, minY, std::round(result.maxX()) - minX, std::round(result.maxY()) - minY};
    }
    return result;
}

} // namespace ov
