/*
 * Shares a change in a split view's length among its panes and works out how far a divider may
 * move. The three distribution styles start from a copy of the current sizes, hand out parts of
 * the change within each pane's limits, and carry what a pane could not take to other panes or a
 * further pass. They stop when the leftover is small enough or nothing moves any more, so the
 * returned sizes need not absorb the whole change. Collapsed panes keep their size, and results
 * stay in pane order.
 */
#include "appkit/split_view_distribution.h"

#include <algorithm>
#include <cmath>

namespace ov {
namespace {

constexpr double kSettled = 0.5;         // proportional and uniform styles
constexpr double kPrioritySettled = 0.1; // priority style

double floorOf(const SplitPane& pane) {
    return std::max(pane.minSize, 0.0);
}

// A pane within half a unit of its limit, or already past it, counts as unable to move that way.
// The direction matters: a pane at its minimum can still grow. A maxSize of zero or less means no
// maximum.
bool atLimitFor(const SplitPane& pane, double delta) {
    if (delta < 0)
        return std::fabs(pane.size - floorOf(pane)) < 0.5 || pane.size < floorOf(pane);
    if (delta > 0 && pane.maxSize > 0)
        return std::fabs(pane.size - pane.maxSize) < 0.5 || pane.size > pane.maxSize;
    return false;
}

// The sizes being worked out and the part of the change still to be shared out.
struct Sharing {
    std::vector<double> sizes;
    double remaining;
    // Callers reset this before each pass; a pass that leaves it false ends their loop, which
    // would otherwise repeat forever.
    bool changed = false;

    // Gives pane i its new size; whether the change is used up.
    bool give(std::size_t i, double next, double settled) {
        changed = changed || next != sizes[i];
        // Only what the pane really took is subtracted, so the part cut off by a limit stays in
        // the remainder.
        remaining -= next - sizes[i];
        sizes[i] = next;
        return std::fabs(remaining) <= settled;
    }
};

std::vector<double> sizesOf(const std::vector<SplitPane>& panes) {
    std::vector<double> sizes;
    sizes.reserve(panes.size());
    for (const SplitPane& pane : panes)
        sizes.push_back(pane.size);
    return sizes;
}

// The size a pane may take when it asks for `proposed`.
double limited(const SplitPane& pane, double proposed) {
    proposed = std::max(proposed, floorOf(pane));
    // The maximum is applied last and so wins over a larger minimum; distributePriority applies
    // them the other way round.
    if (pane.maxSize > 0)
        proposed = std::min(proposed, pane.maxSize);
    return proposed;
}

} // namespace

double occupiedExtent(const std::vector<SplitPane>& panes, double dividerThickness) {
    double total = 0;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (panes[i].collapsed)
            continue;
        total += panes[i].size;
        // A collapsed pane adds neither its size nor the divider after it: 100, a collapsed 200
        // and 300 with dividers of 1 give 100 + 1 + 300 = 401.
        if (i + 1 < panes.size())
            total += dividerThickness;
    }
    return total;
}

// Sizes 100 and 300 with a change of 40 get 10 and 30. If the second may only reach 310, it takes
// 10, and the next pass gives the remaining 20 to the first: 130 and 310.
std::vector<double> distributeProportional(const std::vector<SplitPane>& panes, double delta) {
    Sharing sharing{sizesOf(panes), delta};
    std::vector<double>& sizes = sharing.sizes;
    while (std::fabs(sharing.remaining) > kSettled) {
        const double pass = sharing.remaining;
        // Shares are taken afresh for every pass from the panes that can still move in its
        // direction, so what a pane at its limit could not take goes to the others in the
        // next pass.
        std::vector<double> shares(panes.size(), 0.0);
        double total = 0;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            SplitPane pane = panes[i];
            // The limit test must see the size reached in earlier passes, not the one passed in.
            pane.size = sizes[i];
            if (!pane.collapsed && !atLimitFor(pane, pass)) {
                shares[i] = sizes[i];
                total += sizes[i];
            }
        }
        // Also guards the division below. A pane of size zero has no share and stays at zero while
        // others can move.
        if (total <= 0)
            break;
        for (double& share : shares)
            share /= total;
        sharing.changed = false;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            if (shares[i] <= 0)
                continue;
            const double next = limited(panes[i], sizes[i] + std::round(pass * shares[i]));
            if (sharing.give(i, next, kSettled))
                return sizes;
        }
        // Rounding can stall a pass: a change of 1 over three equal panes gives each round(0.33) =
        // 0, so the sizes stay as they are.
        if (!sharing.changed)
            break;
    }
    return sizes;
}

std::vector<double> distributeUniform(const std::vector<SplitPane>& panes, double delta) {
    Sharing sharing{sizesOf(panes), delta};
    std::vector<double>& sizes = sharing.sizes;
    std::vector<bool> free(panes.size(), false);
    int count = 0;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        free[i] = !panes[i].collapsed && !atLimitFor(panes[i], delta);
        count += free[i] ? 1 : 0;
    }
    while (std::fabs(sharing.remaining) > kSettled && count > 0) {
        const double exact = sharing.remaining / count;
        // Rounding away from zero keeps every share at least one whole unit, so a pass may
        // overshoot and the next one takes the excess back. A change of 10 over three unlimited
        // panes adds 4 to each, leaving -2; the next share is -1, and the first two panes give it
        // back: 3, 3 and 4.
        const double share = exact > 0 ? std::ceil(exact) : std::floor(exact);
        sharing.changed = false;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            if (!free[i])
                continue;
            double next = sizes[i] + share;
            const double floor = floorOf(panes[i]);
            if (next < floor) {
                next = floor;
                // A pane stopped by a limit leaves the sharing for good, even if a later pass runs
                // in the other direction; the next share is divided among the rest.
                free[i] = false;
                --count;
            }
            if (panes[i].maxSize > 0 && next > panes[i].maxSize) {
                next = panes[i].maxSize;
                free[i] = false;
                --count;
            }
            if (sharing.give(i, next, kSettled))
                return sizes;
        }
        if (!sharing.changed)
            break;
    }
    return sizes;
}

// The first index takes as much as its limits allow and passes the rest on. With sizes 100 and
// 100, order 1 then 0, a maximum of 120 on pane 1 and a change of 50, pane 1 becomes 120 and pane
// 0 becomes 130. Nothing is rounded here.
std::vector<double> distributePriority(const std::vector<SplitPane>& panes,
                                       const std::vector<std::size_t>& priorityIndexes,
                                       double delta) {
    std::vector<double> sizes = sizesOf(panes);
    double remaining = delta;
    for (;;) {
        const double passStart = remaining;
        for (const std::size_t index : priorityIndexes) {
            if (index >= panes.size() || panes[index].collapsed)
                continue;
            double next = sizes[index] + remaining;
            if (panes[index].maxSize > 0)
                next = std::min(next, panes[index].maxSize);
            next = std::max(next, floorOf(panes[index]));
            remaining -= next - sizes[index];
            sizes[index] = next;
            if (std::fabs(remaining) <= kPrioritySettled)
                return sizes;
        }
        // Reached when no listed pane can take more, or when the list is empty.
        if (remaining == passStart)
            return sizes;
    }
}

std::vector<double> distribute(SplitResizingStyle style, const std::vector<SplitPane>& panes,
                               const std::vector<std::size_t>& priorityIndexes, double delta) {
    switch (style) {
    case SplitResizingStyle::proportional:
        return distributeProportional(panes, delta);
    case SplitResizingStyle::uniform:
        return distributeUniform(panes, delta);
    case SplitResizingStyle::priority:
        return distributePriority(panes, priorityIndexes, delta);
    }
    // A style value outside the enumerators leaves the sizes unchanged.
    return sizesOf(panes);
}

double constrainDividerMinimum(const DividerNeighbour& before, const DividerNeighbour& after,
                               double proposed) {
    const bool constrained =
        before.minSize > 0 || before.maxSize > 0 || after.minSize > 0 || after.maxSize > 0;
    if (!constrained)
        return proposed;
    // Once either neighbour has a limit, the proposed value no longer counts. With the first pane
    // starting at 0 with minimum 100, and the second ending at 500 with maximum 300, the bound is
    // max(100, 200) = 200.
    const double byBefore = before.minEdge + before.minSize;
    const double byAfter = after.maxSize > 0 ? after.maxEdge - after.maxSize : 0.0;
    return std::max(byBefore, byAfter);
}

double constrainDividerMaximum(const DividerNeighbour& before, const DividerNeighbour& after,
                               double proposed) {
    const double end = std::max(before.maxEdge, after.maxEdge);
    const double limit = before.maxSize > 0 ? before.minEdge + before.maxSize : proposed;
    // The divider must leave room for the second pane's minimum: with the end at 500, a minimum of
    // 100 and a first pane from 0 with maximum 250, the bound is min(250, 400) = 250.
    return std::min(limit, end - after.minSize);
}

} // namespace ov
