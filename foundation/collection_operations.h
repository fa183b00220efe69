// Operations on sequences and arrays: grouping by a three-way comparator, and removing or picking
// the elements at a set of indexes in one pass.
//
// Pure functions on values the caller owns; any thread.
#pragma once

#include "foundation/index_set.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace ov {

// A three-way comparison's answer.
enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

// Sorts `sequence` stably (a before b when comparator(a, b) is orderedAscending) and splits it
// into runs of elements that compare the same as the first element of their run. Groups come in
// sorted order; none is empty.
template <class Sequence, class Comparator>
[[nodiscard]] auto grouped(const Sequence& sequence, Comparator comparator) {
    using Element = std::decay_t<decltype(*std::begin(sequence))>;
    std::vector<Element> sorted(std::begin(sequence), std::end(sequence));
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Element& a, const Element& b) {
        return comparator(a, b) == ComparisonResult::orderedAscending;
    });
    std::vector<std::vector<Element>> result;
    std::vector<Element> group;
    for (Element& element : sorted) {
        if (!group.empty() && comparator(element, group.front()) != ComparisonResult::orderedSame)
            result.push_back(std::exchange(group, {}));
        group.push_back(std::move(element));
    }
    if (!group.empty())
        result.push_back(std::move(group));
    return result;
}

// Removes the elements at `indexes`, keeping the order of the rest. Every index must be less than
// the array's size.
template <class T> void remove(std::vector<T>& array, const IndexSet& indexes) {
    std::vector<T> kept;
    kept.reserve(array.size() - std::min(indexes.count(), array.size()));
    std::size_t cursor = 0;
    for (const auto& [low, high] : indexes.ranges()) {
        std::move(array.begin() + cursor, array.begin() + low, std::back_inserter(kept));
        cursor = high;
    }
    std::move(array.begin() + cursor, array.end(), std::back_inserter(kept));
    array = std::move(kept);
}

// The elements at `indexes`, in ascending index order. Every index must be less than the array's
// size.
template <class T>
[[nodiscard]] std::vector<T> elements(const std::vector<T>& array, const IndexSet& indexes) {
    std::vector<T> result;
    result.reserve(indexes.count());
    for (const auto& [low, high] : indexes.ranges())
        result.insert(result.end(), array.begin() + low, array.begin() + high);
    return result;
}

} // namespace ov
