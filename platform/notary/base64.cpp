/*
 * Turns bytes into base64 text and back. Both encoders run the same loop and differ only in
 * alphabet and padding; the decoder takes either alphabet, even mixed within one text, and reports
 * bad input as nullopt.
 */
#include "platform/notary/base64.h"

#include <array>

namespace cw::notary {

namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep bytes above 127 from turning negative and setting bits that belong to
        // their neighbours.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0})
            text += alphabet[(v >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes left give two or three characters. "M" (0x4D) becomes indexes 19 and 16, so
    // "TQ", then "==" when padded.
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        if (rest == 2)
            text += alphabet[(v >> 6) & 63];
        if (pad)
            text.append(3 - rest, '=');
    }
    return text;
}

} // namespace

std::string base64Encode(std::string_view bytes) {
    return encode(bytes, kStandard, true);
}

std::string base64UrlEncode(std::string_view bytes) {
    return encode(bytes, kUrlSafe, false);
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Stops once the length is 1 modulo 4: "TQ==" loses both signs, while "AAAA=" keeps its own
    // and is refused below.
    while (!text.empty() && text.back() == '=' && text.size() % 4 != 1)
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::array<int, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kStandard[i])] = i;
        values[static_cast<unsigned char>(kUrlSafe[i])] = i;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        const int value = values[c];
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        // Fewer than 8 bits wait between characters, so older ones may shift out of `buffer`
        // without loss. Bits left at the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return bytes;
}

} // namespace cw::notary
