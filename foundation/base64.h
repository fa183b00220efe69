// Base64 text of bytes, in the standard alphabet (with padding) and the URL-safe one (without),
// and its decoding.
//
// Pure functions; any thread. Encoding cannot fail; decoding answers nullopt for text that is not
// base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ov {

[[nodiscard]] std::string base64Encode(std::string_view bytes);
[[nodiscard]] std::string base64UrlEncode(std::string_view bytes);

// Decodes standard or URL-safe base64, with or without padding; nullopt for anything else
// (characters outside the alphabets, white space included, a length no encoder makes, misplaced
// padding).
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

} // namespace ov
