// Explicit big-endian encoding of the on-disk integers of xar, pbzx and Bom records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cw::pkg {

inline void appendBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Reads `bytes` bytes at `offset`; the caller has checked the range.
inline std::uint64_t readBigEndian(std::string_view data, std::size_t offset, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value =
            (value << 8) | static_cast<unsigned char>(data[offset + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace cw::pkg
