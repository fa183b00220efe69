/*
 * Keeps indexes in an ordered set and builds ranges from it on request.
 */
#include "foundation/index_set.h"

namespace ov {

void IndexSet::insert(std::size_t first, std::size_t last) {
    // The end hint makes appending ascending indexes cheap; duplicates change nothing.
    for (std::size_t index = first; index < last; ++index)
        m_indexes.insert(m_indexes.end(), index);
}

std::vector<IndexSet::Range> IndexSet::ranges() const {
    std::vector<Range> result;
    for (std::size_t index : m_indexes) {
        // Ascending order lets the last range grow: 1, 2, 3, 7 give [1, 4) and [7, 8).
        if (!result.empty() && result.back().second == index)
            ++result.back().second;
        else
            result.emplace_back(index, index + 1);
    }
    return result;
}

} // namespace ov
