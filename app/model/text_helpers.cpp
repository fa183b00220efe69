#include "app/model/text_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace cw {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one scalar at `pos`, advancing it; gives kInvalid and advances past
// the longest ill-formed prefix (at least one byte) when the bytes are not UTF-8.
char32_t decodeOne(std::string_view s, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            lo = 0xA0;
        } else if (lead == 0xED) {
            hi = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) {
            lo = 0x90;
        } else if (lead == 0xF4) {
            hi = 0x8F;
        }
    } else {
        ++pos;
        return kInvalid;
    }
    size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        if (i >= s.size()) {
            pos = i;
            return kInvalid;
        }
        unsigned char c = byte(i);
        unsigned char low = k == 1 ? lo : 0x80;
        unsigned char high = k == 1 ? hi : 0xBF;
        if (c < low || c > high) {
            pos = i;
            return kInvalid;
        }
        value = (value << 6) | (c & 0x3F);
    }
    pos = i;
    return value;
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

bool isBlank(std::string_view text) {
    return trimmed(text).empty();
}

std::string trimmed(std::string_view text) {
    size_t pos = 0;
    std::optional<size_t> first;
    size_t endOfLast = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t c = decodeOne(text, pos);
        if (c == kInvalid || !isWhiteSpaceOrNewline(c)) {
            if (!first) {
                first = start;
            }
            endOfLast = pos;
        }
    }
    if (!first) {
        return {};
    }
    return std::string(text.substr(*first, endOfLast - *first));
}

bool isValidUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        if (decodeOne(text, pos) == kInvalid) {
            return false;
        }
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t start = pos;
        if (decodeOne(bytes, pos) == kInvalid) {
            result += "\xEF\xBF\xBD";
        } else {
            result.append(bytes.substr(start, pos - start));
        }
    }
    return result;
}

std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace cw
