#include "app/build/tool_output_text.h"

#include "app/model/text_helpers.h"

#include <array>
#include <cstdint>

namespace cw {

namespace {

// Code points of the bytes 0x80 to 0xFF in Mac OS Roman (the lower half is ASCII).
constexpr std::array<char32_t, 128> kMacRomanHighHalf = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the sequence a lead byte starts, 0 for a byte that cannot lead one.
std::size_t sequenceLength(std::uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The range the second byte must fall in, which rules out overlong forms, surrogates and code
// points past U+10FFFF.
bool secondByteFits(std::uint8_t lead, std::uint8_t second) {
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

// Checks the sequence at bytes[i]; available may be shorter than the sequence. Returns the
// sequence length when it is complete and well formed, 0 when malformed, and -1 when the
// available bytes are a well-formed beginning that the data ends in.
int checkSequence(std::string_view bytes, std::size_t i) {
    auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = sequenceLength(lead);
    if (length == 0) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= bytes.size()) {
            return -1;
        }
        auto byte = static_cast<std::uint8_t>(bytes[i + k]);
        bool fits = k == 1 ? secondByteFits(lead, byte) : (byte >= 0x80 && byte <= 0xBF);
        if (!fits) {
            return 0;
        }
    }
    return static_cast<int>(length);
}

} // namespace

std::size_t incompleteUtf8Tail(std::string_view bytes) {
    // A character is at most four bytes, so an unfinished one starts in the last three; its lead
    // is the last byte there that is not a continuation byte.
    std::size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t i = bytes.size(); i > from; --i) {
        auto byte = static_cast<std::uint8_t>(bytes[i - 1]);
        if (byte >= 0x80 && byte <= 0xBF) {
            continue;
        }
        return checkSequence(bytes, i - 1) == -1 ? bytes.size() - (i - 1) : 0;
    }
    return 0;
}

std::string decodeMacOSRoman(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            appendUtf8(text, kMacRomanHighHalf[byte - 0x80]);
        }
    }
    return text;
}

std::string decodeToolOutput(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return decodeMacOSRoman(bytes);
}

} // namespace cw
