// Four-character codes held in a 32-bit unsigned integer, most significant byte first.
//
// Pure functions; any thread; cannot fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

// The code of a UTF-8 text: each UTF-16 code unit in turn is added after shifting the code left
// by 8 bits, so a longer text keeps its last four units and a shorter one has zero high bytes.
// The empty text gives 0.
[[nodiscard]] std::uint32_t fourCharCode(std::string_view text);

// The code's four bytes as text, most significant first; a zero byte ends the text early.
[[nodiscard]] std::string fourCharCodeAsString(std::uint32_t code);

} // namespace ov
