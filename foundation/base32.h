// Base32 text for arbitrary bytes, with the Crockford alphabet and a least-significant-bit-first
// bit order (not the order of the common base32 encodings; texts are not interchangeable).
//
// Pure functions; any thread. Decoding reports a text it cannot read by returning no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The 32 symbols; a symbol's value is its position. No I, L, O or U.
inline constexpr char ENCODE_TABLE[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// ceil(8n/5) symbols, no fill characters; empty data gives the empty text.
[[nodiscard]] std::string stringFromBase32Data(const std::vector<std::uint8_t>& data);

// Accepts lower case and skips line feeds, carriage returns, spaces and hyphens; bits left over
// at the end (fewer than 8) are dropped. No value when the text holds any other character that
// is not a symbol, including every character outside ASCII.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base32Data(std::string_view text);

} // namespace ov
