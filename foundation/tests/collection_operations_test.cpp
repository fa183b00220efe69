/*
 * Checks a set of indexes kept as runs, and the sequence helpers for grouping, removing and
 * picking elements. The removing and picking helpers take their positions as such a set, so the
 * order in which a caller lists indexes has no effect on the result.
 */
#include "foundation/collection_operations.h"

#include <gtest/gtest.h>
#include <string>

using ov::ComparisonResult;

namespace {

ComparisonResult natural(int a, int b) {
    return a < b   ? ComparisonResult::orderedAscending
           : a > b ? ComparisonResult::orderedDescending
                   : ComparisonResult::orderedSame;
}

TEST(IndexSet, HandsOutAscendingRunsOfConsecutiveIndexes) {
    ov::IndexSet set{7, 1, 2, 3, 9, 8, 5};
    // Ranges are half-open: {1, 4} holds 1, 2 and 3.
    EXPECT_EQ(set.ranges(), (std::vector<ov::IndexSet::Range>{{1, 4}, {5, 6}, {7, 10}}));
    // This supplies the missing 4 and 6, which joins the three runs into one. 5 was already
    // present and is not counted twice, hence nine indexes.
    set.insert(4, 7);
    EXPECT_EQ(set.ranges(), (std::vector<ov::IndexSet::Range>{{1, 10}}));
    EXPECT_EQ(set.count(), 9u);
    EXPECT_TRUE(ov::IndexSet().ranges().empty());
}

TEST(Grouped, SortsStablyAndSplitsIntoRunsOfEqualElements) {
    EXPECT_EQ(ov::grouped(std::vector<int>{3, 1, 2, 1}, natural),
              (std::vector<std::vector<int>>{{1, 1}, {2}, {3}}));
    // Empty input gives no groups, rather than one empty group.
    EXPECT_TRUE(ov::grouped(std::vector<int>{}, natural).empty());

    // Equal keys keep their input order, inside a group too.
    const std::vector<std::string> words{"bb", "a", "cc", "d", "eee"};
    auto byLength = [](const std::string& a, const std::string& b) {
        return natural(a.size(), b.size());
    };
    EXPECT_EQ(ov::grouped(words, byLength),
              (std::vector<std::vector<std::string>>{{"a", "d"}, {"bb", "cc"}, {"eee"}}));

    // Each element is compared with the first of its group, not the last: with "within 1"
    // as sameness, 1, 2, 3 make [1, 2] and [3] (against the last, all three would join).
    auto within1 = [](int a, int b) {
        return std::abs(a - b) <= 1 ? ComparisonResult::orderedSame : natural(a, b);
    };
    EXPECT_EQ(ov::grouped(std::vector<int>{1, 2, 3}, within1),
              (std::vector<std::vector<int>>{{1, 2}, {3}}));
}

TEST(RemoveAtIndexes, KeepsTheOrderOfTheRest) {
    struct Case {
        ov::IndexSet indexes;
        std::vector<std::string> expected;
    };
    // Indexes refer to positions before the removal. For {1, 3}, removing 1 first and then
    // position 3 of the shortened array would wrongly take "e" instead of "d".
    const Case cases[] = {
        {{}, {"a", "b", "c", "d", "e"}},
        {{1, 3}, {"a", "c", "e"}},
        {{0, 1, 2, 3, 4}, {}},
        {{0, 1, 4}, {"c", "d"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Removal edits the array in place, so each case starts from a fresh one.
        std::vector<std::string> array{"a", "b", "c", "d", "e"};
        ov::remove(array, cases[i].indexes);
        EXPECT_EQ(array, cases[i].expected) << "case " << i;
    }
}

TEST(ElementsAtIndexes, GivesThemInAscendingIndexOrder) {
    const std::vector<std::string> array{"a", "b", "c", "d"};
    EXPECT_EQ(ov::elements(array, {3, 1}), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(ov::elements(array, {0, 1, 2}), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(ov::elements(array, {}).empty());
}

} // namespace
