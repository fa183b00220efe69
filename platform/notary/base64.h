// Base64 in the two alphabets the notary services use: standard (tickets) and URL-safe without
// padding (tokens).
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cw::notary {

[[nodiscard]] std::string base64Encode(std::string_view bytes);
[[nodiscard]] std::string base64UrlEncode(std::string_view bytes);

// Decodes standard or URL-safe base64, with or without padding; nullopt for anything else
// (characters outside the alphabet, a length no encoder makes, misplaced padding).
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

} // namespace cw::notary
