// Unicode operations on UTF-8 text, through ICU.
//
// Any thread. Invalid UTF-8 never fails: each ill-formed sequence becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

// Canonical decomposition (normalization form D): "é" becomes "e" followed by U+0301.
[[nodiscard]] std::string decomposedCanonically(std::string_view text);

// Full lower-case mapping independent of any language's special rules.
[[nodiscard]] std::string lowercased(std::string_view text);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF; surrogates are not checked).
void appendUtf8(std::string& text, std::uint32_t codePoint);

// Text in a Windows or Mac code page (1252, 1250, 10000 Mac Roman, 437, 932 Shift-JIS...) as
// UTF-8. An unknown code page reads as 1252; bytes the code page does not map become U+FFFD.
[[nodiscard]] std::string utf8FromCodePage(std::string_view bytes, int codePage);

} // namespace ov
