// A set of non-negative indexes that hands out its content as ascending, non-overlapping ranges
// of consecutive indexes.
//
// A plain value; any thread may use its own sets.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace ov {

class IndexSet {
public:
    // A half-open range [first, second).
    using Range = std::pair<std::size_t, std::size_t>;

    IndexSet() = default;
    IndexSet(std::initializer_list<std::size_t> indexes) : m_indexes(indexes) {}

    void insert(std::size_t index) { m_indexes.insert(index); }
    // Inserts every index of [first, last).
    void insert(std::size_t first, std::size_t last);
    void remove(std::size_t index) { m_indexes.erase(index); }

    [[nodiscard]] bool contains(std::size_t index) const { return m_indexes.contains(index); }
    [[nodiscard]] std::size_t count() const { return m_indexes.size(); }
    [[nodiscard]] bool empty() const { return m_indexes.empty(); }
    // Runs of consecutive indexes, ascending.
    [[nodiscard]] std::vector<Range> ranges() const;

    friend bool operator==(const IndexSet&, const IndexSet&) = default;

private:
    std::set<std::size_t> m_indexes;
};

} // namespace ov
