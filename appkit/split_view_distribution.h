// How a split view shares out a change of its size among its panes, and how far a divider may
// be dragged: pure functions from pane sizes and limits to pane sizes and positions.
//
// Sizes are extents along the split axis. A limit of 0 means none. No style ever gives a pane
// less than its minimum (0 when it has none): a change that the panes cannot take up is left
// over rather than pushed below the limits. Collapsed panes keep their size and take no part.
//
// Pure functions: any thread. Nothing fails.
#pragma once

#include <cstddef>
#include <vector>

namespace ov {

enum class SplitResizingStyle { proportional = 0, uniform = 1, priority = 2 };

struct SplitPane {
    double size = 0;
    double minSize = 0; // 0: none
    double maxSize = 0; // 0: none
    bool collapsed = false;
};

// The panes' sizes, the dividers between the panes that are not collapsed included: what the
// split view's extent must be for the panes to fill it exactly.
[[nodiscard]] double occupiedExtent(const std::vector<SplitPane>& panes, double dividerThickness);

// New sizes after the split view's extent changed by delta (positive: grew).
//  - proportional: each free pane takes a share of the change in proportion to its size;
//  - uniform: the free panes take equal whole-point shares;
//  - priority: the panes listed in priorityIndexes take the change one after another, first
//    listed first; panes not listed keep their size.
[[nodiscard]] std::vector<double> distributeProportional(const std::vector<SplitPane>& panes,
                                                         double delta);
[[nodiscard]] std::vector<double> distributeUniform(const std::vector<SplitPane>& panes,
                                                    double delta);
[[nodiscard]] std::vector<double>
distributePriority(const std::vector<SplitPane>& panes,
                   const std::vector<std::size_t>& priorityIndexes, double delta);
[[nodiscard]] std::vector<double> distribute(SplitResizingStyle style,
                                             const std::vector<SplitPane>& panes,
                                             const std::vector<std::size_t>& priorityIndexes,
                                             double delta);

// The panes either side of a divider, with their edges along the split axis.
struct DividerNeighbour {
    double minEdge = 0;
    double maxEdge = 0;
    double minSize = 0;
    double maxSize = 0;
};

// The smallest and largest position of the divider between `before` and `after`, given the
// positions the split view proposes: a pane's minimum and maximum hold wherever they are set;
// with no limit on either pane the proposal passes unchanged.
[[nodiscard]] double constrainDividerMinimum(const DividerNeighbour& before,
                                             const DividerNeighbour& after, double proposed);
[[nodiscard]] double constrainDividerMaximum(const DividerNeighbour& before,
                                             const DividerNeighbour& after, double proposed);

} // namespace ov
