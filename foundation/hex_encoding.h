// Hexadecimal text of bytes: two digits per byte, high half first, no separators.
//
// Pure functions; any thread. Encoding cannot fail; decoding gives no bytes for text that is not
// an even run of hexadecimal digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

enum class HexLetters { upperCase, lowerCase };

// Empty bytes give the empty text.
[[nodiscard]] std::string hexEncodedString(std::string_view bytes,
                                           HexLetters letters = HexLetters::upperCase);
[[nodiscard]] std::string hexEncodedString(const std::vector<std::uint8_t>& data,
                                           HexLetters letters = HexLetters::upperCase);

// The bytes the digits (either case) stand for; none when the text has an odd length or a
// character that is not a hexadecimal digit.
[[nodiscard]] std::optional<std::string> hexDecodedBytes(std::string_view text);

} // namespace ov
