// The CRC that POSIX `cksum` prints, computed incrementally over a byte stream.
//
// A value type; one instance belongs to one thread at a time. Never fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace cw::pkg {

// Polynomial 0x04C11DB7, most significant bit first, with the stream length
// appended (low byte first, only its significant bytes) and the result
// complemented: the figure a Bom stores for each file.
class PosixCksum {
public:
    void update(std::string_view bytes);
    [[nodiscard]] std::uint32_t value() const;
    [[nodiscard]] std::uint64_t length() const { return m_length; }

    [[nodiscard]] static std::uint32_t of(std::string_view bytes);

private:
    std::uint32_t m_crc = 0;
    std::uint64_t m_length = 0;
};

} // namespace cw::pkg
