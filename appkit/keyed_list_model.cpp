#include "appkit/keyed_list_model.h"

#include <unordered_map>
#include <unordered_set>

namespace ov {

std::vector<std::string> distinctKeys(std::vector<std::string> keys) {
    std::unordered_map<std::string, int> seen;
    seen.reserve(keys.size());
    for (std::string& key : keys) {
        const int occurrence = seen[key]++;
        // The first occurrence keeps the key, so that rows can be looked up by it.
        if (occurrence > 0)
            key += '\x1f' + std::to_string(occurrence);
    }
    return keys;
}

std::optional<KeyedRowChanges> keyedRowChanges(std::span<const std::string> shown,
                                               std::span<const std::string> wanted) {
    KeyedRowChanges changes;
    // The rows outside the first and last that differ stay as they are.
    std::size_t head = 0;
    while (head < shown.size() && head < wanted.size() && shown[head] == wanted[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shown.size() - head && tail < wanted.size() - head &&
           shown[shown.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
        ++tail;
    const std::size_t shownEnd = shown.size() - tail;
    const std::size_t wantedEnd = wanted.size() - tail;

    std::unordered_set<std::string> wantedKeys(wanted.begin() + head, wanted.begin() + wantedEnd);
    std::unordered_set<std::string> shownKeys(shown.begin() + head, shown.begin() + shownEnd);
    if (shownEnd - head == wantedEnd - head) {
        // As many rows, none of them kept: the rows were edited in place.
        bool shared = false;
        for (std::size_t row = head; row < shownEnd && !shared; ++row)
            shared = wantedKeys.count(shown[row]) > 0;
        if (!shared)
            return changes;
    }

    // Removed rows leave in runs, from the end so that the rows before stay where they are.
    std::vector<std::string> kept;
    for (std::size_t row = shownEnd; row > head;) {
        if (wantedKeys.count(shown[row - 1])) {
            --row;
            continue;
        }
        std::size_t first = row - 1;
        while (first > head && !wantedKeys.count(shown[first - 1]))
            --first;
        changes.removals.emplace_back(static_cast<int>(first), static_cast<int>(row - 1));
        row = first;
    }
    for (std::size_t row = head; row < shownEnd; ++row) {
        if (wantedKeys.count(shown[row]))
            kept.push_back(shown[row]);
    }

    // New rows arrive in runs; the kept rows must come in the order they had.
    std::size_t next = 0;
    for (std::size_t row = head; row < wantedEnd;) {
        if (shownKeys.count(wanted[row])) {
            if (next >= kept.size() || kept[next] != wanted[row])
                return std::nullopt; // moved
            ++next;
            ++row;
            continue;
        }
        std::size_t end = row;
        while (end < wantedEnd && !shownKeys.count(wanted[end]))
            ++end;
        changes.insertions.emplace_back(static_cast<int>(row), static_cast<int>(end - row));
        row = end;
    }
    return changes;
}

} // namespace ov
