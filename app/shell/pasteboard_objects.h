// The objects read from a drag or the clipboard, as a list of one kind: every drop target of the
// document window reads the objects it wants and hands the list over unchanged, and acts only
// when every object is of that kind.
//
// Any thread; nothing throws.
#pragma once

#include <any>
#include <optional>
#include <vector>

namespace cw {

// The objects as `T`, in their order; an empty list stays empty; one object of another kind
// gives none, never the fitting part of the list.
template <typename T>
[[nodiscard]] std::optional<std::vector<T>>
typedPasteboardObjects(const std::vector<std::any>& objects) {
    std::vector<T> typed;
    typed.reserve(objects.size());
    for (const std::any& object : objects) {
        const T* value = std::any_cast<T>(&object);
        if (!value)
            return std::nullopt;
        typed.push_back(*value);
    }
    return typed;
}

} // namespace cw
