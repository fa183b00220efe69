/*
 * Converts between bytes and base64 text through OpenSSL's block functions, which know only the
 * standard padded alphabet. The URL-safe encoder rewrites the standard result, and the decoder
 * maps either alphabet back to the standard one and restores the padding first.
 */
#include "foundation/base64.h"

#include <openssl/evp.h>

namespace ov {

std::string base64Encode(std::string_view bytes) {
    // Four symbols per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // appends: 4 bytes need 9, and the resize leaves 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string base64UrlEncode(std::string_view bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Stops at a remainder of 1, which no encoder produces, so surplus padding is refused:
    // "QUJD==" shrinks to five characters and fails below.
    while (!text.empty() && text.back() == '=' && text.size() % 4 != 1)
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    // OpenSSL reads the standard alphabet only and passes over white space at either end, so the
    // text is checked and mapped here first.
    std::string standard;
    standard.reserve(text.size() + 3);
    for (char c : text) {
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (!inAlphabet)
            return std::nullopt;
        standard += c;
    }
    const std::size_t padding = (4 - standard.size() % 4) % 4;
    standard.append(padding, '=');
    std::string bytes(standard.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(standard.data()),
                                       static_cast<int>(standard.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ" becomes "QQ==", decodes to 3 and keeps 1.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

} // namespace ov
