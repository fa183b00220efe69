// Small data, text and list helpers the build engine shares with the model.
//
// Pure functions; any thread may call them; nothing fails.
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// The text encodings stringWithData can decode.
enum class TextEncoding { utf8, ascii, isoLatin1 };

// A text decoded from `bytes` in `encoding`, as UTF-8; none when the bytes are
// not valid in that encoding.
[[nodiscard]] std::optional<std::string> stringWithData(std::string_view bytes,
                                                        TextEncoding encoding);

// A copy of `array` without every element equal to `object`.
template <class T>
[[nodiscard]] std::vector<T> arrayByRemovingObject(const std::vector<T>& array, const T& object) {
    std::vector<T> result;
    std::copy_if(array.begin(), array.end(), std::back_inserter(result),
                 [&](const T& element) { return !(element == object); });
    return result;
}

} // namespace cw
