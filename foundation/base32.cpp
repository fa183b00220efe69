#include "foundation/base32.h"

namespace ov {

std::string stringFromBase32Data(const std::vector<std::uint8_t>& data) {
    std::string text;
    text.reserve((data.size() * 8 + 4) / 5);
    // Each symbol takes the next 5 bits of the stream, whose bytes give their bits from the
    // least significant up: read them from a 16-bit window over this byte and the next.
    size_t index = 0;
    unsigned offset = 0;
    while (index < data.size()) {
        const unsigned next = index + 1 < data.size() ? data[index + 1] : 0;
        const unsigned window = data[index] | (next << 8);
        text += ENCODE_TABLE[(window >> offset) & 0x1F];
        if (offset >= 3) {
            offset -= 3;
            ++index;
        } else {
            offset += 5;
        }
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base32Data(std::string_view text) {
    std::vector<std::uint8_t> data;
    data.reserve(text.size() * 5 / 8);
    unsigned bits = 0;
    unsigned bitCount = 0;
    for (char raw : text) {
        const unsigned char ch = static_cast<unsigned char>(raw);
        if (ch == '\n' || ch == '\r' || ch == ' ' || ch == '-')
            continue;
        if (ch >= 0x80)
            return std::nullopt;
        const char upper = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : raw;
        unsigned value = 0;
        while (ENCODE_TABLE[value] != '\0' && ENCODE_TABLE[value] != upper)
            ++value;
        if (ENCODE_TABLE[value] == '\0')
            return std::nullopt;
        bits |= value << bitCount;
        bitCount += 5;
        if (bitCount >= 8) {
            data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    }
    return data;
}

} // namespace ov
