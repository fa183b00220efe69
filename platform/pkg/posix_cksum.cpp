/*
 * Computes the checksum in pieces: update() folds bytes into m_crc and counts them, and value()
 * folds the count into a copy, so more updates may follow it. The tables are built at compile
 * time.
 */
#include "platform/pkg/posix_cksum.h"

#include <array>

namespace cw::pkg {

namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;

// Eight tables let the loop fold eight bytes per step; the files of a payload
// run to gigabytes and this sits on the path that reads every byte.
struct Tables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    constexpr Tables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : (c << 1);
            t[0][i] = c;
        }
        // t[k][i] is the effect of byte i followed by k zero bytes, so each table comes from the
        // one before.
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
};

constexpr Tables kTables;

inline std::uint32_t step(std::uint32_t crc, unsigned char byte) {
    return (crc << 8) ^ kTables.t[0][((crc >> 24) ^ byte) & 0xff];
}

} // namespace

void PosixCksum::update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    m_length += n;
    std::uint32_t crc = m_crc;
    const auto& t = kTables.t;
    while (n >= 8) {
        // The running CRC overlaps just the first four bytes. p[0] has seven bytes after it, hence
        // t[7]; p[7] has none, hence t[0].
        const std::uint32_t hi = crc ^ (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                        std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]));
        crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xff] ^ t[5][(hi >> 8) & 0xff] ^ t[4][hi & 0xff] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = step(crc, *p++);
    m_crc = crc;
}

std::uint32_t PosixCksum::value() const {
    std::uint32_t crc = m_crc;
    // Length 300 (0x012C) feeds 0x2C, then 0x01; length 0 feeds nothing, and an empty stream gives
    // 0xFFFFFFFF.
    for (std::uint64_t len = m_length; len != 0; len >>= 8)
        crc = step(crc, static_cast<unsigned char>(len & 0xff));
    return ~crc;
}

std::uint32_t PosixCksum::of(std::string_view bytes) {
    PosixCksum sum;
    sum.update(bytes);
    return sum.value();
}

} // namespace cw::pkg
