// Unicode operations on UTF-8 text, through ICU.
//
// Any thread. Invalid UTF-8 never fails: each ill-formed sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace ov {

// Canonical decomposition (normalization form D): "é" becomes "e" followed by U+0301.
[[nodiscard]] std::string decomposedCanonically(std::string_view text);

// Full lower-case mapping independent of any language's special rules.
[[nodiscard]] std::string lowercased(std::string_view text);

} // namespace ov
