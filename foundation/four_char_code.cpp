/*
 * Packs text into a 32-bit code and unpacks it. fourCharCode() draws code points from
 * nextCodePoint(), splits those beyond 16 bits into surrogates, and shifts each unit in.
 */
#include "foundation/four_char_code.h"

namespace ov {

namespace {

// Decodes one UTF-8 sequence at `i`, advancing it; a malformed byte stands for itself so every
// input gives some code.
char32_t nextCodePoint(std::string_view text, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead < 0x80 || extra == 0 || i + extra > text.size())
        return lead;
    // The mask keeps the payload bits of the lead byte: five, four or three of them for one, two
    // or three following bytes.
    char32_t point = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return lead;
        point = (point << 6) | (next & 0x3F);
        ++i;
    }
    return point;
}

} // namespace

std::uint32_t fourCharCode(std::string_view text) {
    std::uint32_t code = 0;
    // Units may be wider than a byte, so the sum can carry into earlier ones: "a" then U+20AC
    // gives 0x6100 + 0x20AC = 0x81AC.
    auto add = [&](std::uint32_t unit) { code = (code << 8) + unit; };
    for (size_t i = 0; i < text.size();) {
        const char32_t point = nextCodePoint(text, i);
        if (point >= 0x10000) {
            // U+1F600 leaves offset 0xF600, which gives the pair 0xD83D, 0xDE00.
            const std::uint32_t offset = point - 0x10000;
            add(0xD800 + (offset >> 10));
            add(0xDC00 + (offset & 0x3FF));
        } else {
            add(point);
        }
    }
    return code;
}

std::string fourCharCodeAsString(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((code >> shift) & 0xFF);
        // 0x61620000 gives "ab", but 0x00006162 gives the empty text, because its first byte is
        // already zero.
        if (byte == '\0')
            break;
        text += byte;
    }
    return text;
}

} // namespace ov
