// Upper-case hexadecimal text of bytes, two digits per byte, high half first.
//
// Pure function; any thread; cannot fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov {

[[nodiscard]] std::string hexEncodedString(const std::vector<std::uint8_t>& data);

} // namespace ov
