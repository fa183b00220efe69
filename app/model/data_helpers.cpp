/*
 * Decodes bytes to UTF-8 text: UTF-8 and ASCII input is checked and copied unchanged, while
 * Latin-1 input is converted and cannot fail.
 */
#include "app/model/data_helpers.h"

#include "app/model/text_helpers.h"
#include "foundation/unicode_text.h"

namespace cw {

std::optional<std::string> stringWithData(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::utf8:
        if (!ov::isValidUtf8(bytes)) {
            return std::nullopt;
        }
        return std::string(bytes);
    case TextEncoding::ascii:
        // The bytes are read as unsigned char because a signed char could never reach 0x80.
        for (unsigned char c : bytes) {
            if (c >= 0x80) {
                return std::nullopt;
            }
        }
        return std::string(bytes);
    case TextEncoding::isoLatin1: {
        std::string text;
        text.reserve(bytes.size());
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                text.push_back(static_cast<char>(c));
            } else {
                // Latin-1 values equal their code points, so two UTF-8 bytes suffice: 0xE9 gives
                // 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
                text.push_back(static_cast<char>(0xC0 | (c >> 6)));
                text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return text;
    }
    }
    return std::nullopt;
}

} // namespace cw
