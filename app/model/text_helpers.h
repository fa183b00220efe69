// Small text operations the model shares between its files.
//
// Pure functions; any thread may call them; nothing fails.
#pragma once

#include <string>
#include <string_view>

namespace cw {

// True when `text` is empty or holds only white space and line breaks
// (Unicode separators, tabs, line and paragraph breaks included).
[[nodiscard]] bool isBlank(std::string_view text);

// `text` without white space and line breaks at either end.
[[nodiscard]] std::string trimmed(std::string_view text);

// `text` with the ASCII letters A-Z made lower case; every other byte is kept.
[[nodiscard]] std::string lowercasedASCII(std::string text);

} // namespace cw
