/*
 * Converts bytes to hexadecimal digits through a digit table, and back through digitValue(), whose
 * -1 makes the decoder reject the whole text.
 */
#include "foundation/hex_encoding.h"

namespace ov {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string hexEncodedString(std::string_view bytes, HexLetters letters) {
    const char* digits = letters == HexLetters::upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The unsigned type matters: a negative char would index outside the digit table.
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string hexEncodedString(const std::vector<std::uint8_t>& data, HexLetters letters) {
    return hexEncodedString(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), letters);
}

std::optional<std::string> hexDecodedBytes(std::string_view text) {
    // The even length also guarantees that text[i + 1] exists in the loop below.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digitValue(text[i]);
        const int low = digitValue(text[i + 1]);
        // Both digits are tested before they are combined; one bad digit discards the bytes
        // decoded so far.
        if (high < 0 || low < 0)
            return std::nullopt;
        // "4A" gives 4 * 16 + 10 = 74, the byte 0x4A.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

} // namespace ov
