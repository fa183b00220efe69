/*
 * Checks how a change in a split view's extent is shared among its panes, how much room the panes
 * and dividers take, and how far a divider may move. The distribution tests run tables of cases
 * through distribute() and compare the resulting sizes exactly. Sizes are plain numbers, so no
 * widget is needed.
 */
#include "appkit/split_view_distribution.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Zero for both limits means none: panes made here can grow freely and shrink to zero.
std::vector<SplitPane> panesOf(std::initializer_list<double> sizes) {
    std::vector<SplitPane> panes;
    for (const double size : sizes)
        panes.push_back({size, 0, 0, false});
    return panes;
}

TEST(SplitViewDistribution, StylesShareOutAChange) {
    struct Case {
        const char* name;
        SplitResizingStyle style;
        std::vector<SplitPane> panes;
        std::vector<std::size_t> priority;
        double delta;
        std::vector<double> expected;
    };
    std::vector<SplitPane> capped = panesOf({100, 300});
    capped[0].maxSize = 100;
    std::vector<SplitPane> priorityPanes = panesOf({100, 100, 100});
    priorityPanes[1].maxSize = 120;
    std::vector<SplitPane> withCollapsed = panesOf({100, 0, 100});
    withCollapsed[1].collapsed = true;
    // In proportion, 40 splits over 100 and 300 as 10 and 30. Uniformly, 5 over three panes is
    // 1.67 each, rounded to 2; that makes 6, so one pane gives 1 back. By priority, pane 1 takes
    // 20 up to its maximum of 120, pane 0 takes the other 30, and pane 2, not listed, stays.
    const Case cases[] = {
        {"proportional grows",
         SplitResizingStyle::proportional,
         panesOf({100, 300}),
         {},
         40,
         {110, 330}},
        {"proportional passes a pane at its maximum",
         SplitResizingStyle::proportional,
         capped,
         {},
         40,
         {100, 340}},
        {"uniform takes back the rounding",
         SplitResizingStyle::uniform,
         panesOf({0, 0, 0}),
         {},
         5,
         {1, 2, 2}},
        {"priority fills the first listed pane to its maximum",
         SplitResizingStyle::priority,
         priorityPanes,
         {1, 0},
         50,
         {130, 120, 100}},
        {"collapsed panes keep their size",
         SplitResizingStyle::uniform,
         withCollapsed,
         {},
         20,
         {110, 0, 110}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(distribute(c.style, c.panes, c.priority, c.delta), c.expected) << c.name;
}

TEST(SplitViewDistribution, NoPaneGoesBelowItsMinimumOrZero) {
    std::vector<SplitPane> withMinimum = panesOf({60, 100});
    withMinimum[0].minSize = 50;
    struct Case {
        const char* name;
        SplitResizingStyle style;
        std::vector<SplitPane> panes;
        double delta;
        std::vector<double> expected;
    };
    // With a minimum of 50, the first pane can give up only 10 of the 60, so the other gives 50
    // and both end at 50. A change larger than the panes can absorb, such as -100 on a total of
    // 50, stops at zero and the remainder is dropped.
    const Case cases[] = {
        // Shares of −80 in proportion would give 10 − 20 = −10 to the first pane.
        {"proportional", SplitResizingStyle::proportional, panesOf({10, 30}), -80, {0, 0}},
        {"proportional, the rest to the other pane",
         SplitResizingStyle::proportional,
         panesOf({10, 90}),
         -95,
         {0, 5}},
        {"proportional within the limits",
         SplitResizingStyle::proportional,
         panesOf({10, 90}),
         -50,
         {5, 45}},
        // Equal shares of −60 would give 10 − 30 = −20, then the rest goes to the other pane.
        {"uniform", SplitResizingStyle::uniform, panesOf({10, 100}), -60, {0, 50}},
        {"uniform past every pane", SplitResizingStyle::uniform, panesOf({10, 40}), -100, {0, 0}},
        {"priority", SplitResizingStyle::priority, panesOf({10, 40}), -100, {0, 0}},
        {"minimum holds", SplitResizingStyle::proportional, withMinimum, -60, {50, 50}},
        {"uniform minimum holds", SplitResizingStyle::uniform, withMinimum, -60, {50, 50}},
    };
    for (const Case& c : cases) {
        const std::vector<double> sizes = distribute(c.style, c.panes, {0, 1}, c.delta);
        EXPECT_EQ(sizes, c.expected) << c.name;
        for (const double size : sizes)
            EXPECT_GE(size, 0) << c.name;
    }
}

TEST(SplitViewDistribution, OccupiedExtentCountsDividersOfOpenPanes) {
    std::vector<SplitPane> panes = panesOf({100, 50, 100});
    // Three open panes have two dividers: 250 + 2 * 9 = 268. With the middle one collapsed, its
    // size and one divider drop out: 200 + 9 = 209.
    EXPECT_EQ(occupiedExtent(panes, 9), 268);
    panes[1].collapsed = true;
    EXPECT_EQ(occupiedExtent(panes, 9), 209);
}

TEST(SplitViewDistribution, DividerLimits) {
    // The fields are start, end, minimum and maximum size, with zero for no limit.
    const DividerNeighbour free{0, 200, 0, 0};
    const DividerNeighbour freeAfter{209, 400, 0, 0};
    EXPECT_EQ(constrainDividerMinimum(free, freeAfter, 17), 17);
    const DividerNeighbour withMinimum{0, 200, 100, 0};
    // The pane before the divider starts at 0 and needs 100, so the proposed 17 is raised to 100.
    EXPECT_EQ(constrainDividerMinimum(withMinimum, freeAfter, 17), 100);
    const DividerNeighbour withMaximum{0, 200, 0, 300};
    EXPECT_EQ(constrainDividerMaximum(withMaximum, freeAfter, 390), 300);
    const DividerNeighbour afterWithMinimum{209, 400, 150, 0};
    // The pane after the divider ends at 400 and needs 150, so the divider stops at 400 - 150 =
    // 250.
    EXPECT_EQ(constrainDividerMaximum(free, afterWithMinimum, 390), 250);
}

} // namespace
} // namespace ov
