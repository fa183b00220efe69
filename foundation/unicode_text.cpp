/*
 * Converts text between UTF-8 and other encodings and examines UTF-8 text. Mapping operations go
 * to ICU's UTF-16 strings and back through fromUtf8 and toUtf8, and legacy encodings enter through
 * an ICU converter, while trimming, validation and lossy decoding walk the bytes in place with
 * U8_NEXT. That macro moves the offset forward even over ill-formed bytes, so the loops end on bad
 * input too. No state is kept between calls.
 */
#include "foundation/unicode_text.h"

#include <cassert>
#include <memory>
#include <string>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <vector>

namespace ov {

namespace {

// Ill-formed bytes become U+FFFD here, so the operations built on it need no error path for bad
// input. ICU counts in int32_t, which bounds the length of the text.
icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// Decodes with one of ICU's converters; ill-formed input becomes U+FFFD (the converters' default
// substitution towards Unicode).
std::string decodeWithConverter(const char* converterName, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(converterName, &status),
                                                                 ucnv_close);
    assert(U_SUCCESS(status) && "the converter's data is part of ICU's library");
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(),
                            status);
    assert(U_SUCCESS(status));
    return toUtf8(text);
}

// Steps over the character at `offset`; false when the bytes there are ill-formed (then past the
// maximal ill-formed subsequence).
bool nextCharacter(std::string_view bytes, int32_t& offset) {
    UChar32 c = 0;
    // U8_NEXT stops before a byte that cannot continue the sequence: for E2 41 the offset moves by
    // one, and 41 is then read as "A".
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), offset,
            static_cast<int32_t>(bytes.size()), c);
    return c >= 0;
}

} // namespace

std::string decomposedCanonically(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    assert(U_SUCCESS(status) && "ICU's normalization data is part of the library");
    icu::UnicodeString result = nfd->normalize(fromUtf8(text), status);
    // Should normalizing fail, the caller gets its text back undecomposed rather than an empty
    // string.
    return U_SUCCESS(status) ? toUtf8(result) : std::string(text);
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = fromUtf8(text);
    // With the root locale "I" becomes "i" even where the user's language is Turkish.
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Tries ICU names for the number until one opens, for 437 windows-437, cp437 and ibm-437 in that
// order; null when none does.
Converter converterForCodePage(int codePage) {
    std::vector<std::string> names;
    if (codePage == 10000) {
        names.emplace_back("macintosh");
    }
    for (const char* prefix : {"windows-", "cp", "ibm-"}) {
        names.push_back(prefix + std::to_string(codePage));
    }
    for (const std::string& name : names) {
        // Fresh for each name: ICU functions return at once when handed a failed status, so a
        // reused one would make the later names fail too.
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status) && converter) {
            return converter;
        }
    }
    return nullptr;
}

} // namespace

// The range picks the length; the bits then go into a lead byte and six-bit continuation bytes.
// For U+20AC, 0x20AC >> 12 is 2, giving E2; the middle six bits are 2, giving 82; the low six are
// 0x2C, giving AC.
void appendUtf8(std::string& text, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string utf8FromCodePage(std::string_view bytes, int codePage) {
    if (codePage == 65001) {
        return toUtf8(fromUtf8(bytes));
    }
    Converter converter = converterForCodePage(codePage);
    if (!converter) {
        converter = converterForCodePage(1252);
    }
    // Last resort when not even 1252 opens: Latin-1 has a character for each byte.
    if (!converter) {
        return toUtf8(
            icu::UnicodeString(bytes.data(), static_cast<int32_t>(bytes.size()), "latin1"));
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(),
                            status);
    return toUtf8(text);
}

// One forward pass records where the first character that is not white space starts and where the
// latest one ends. For " a b\n" these are 1 and 4, so "a b" remains, inner space included.
std::string trimmingWhiteSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t first = -1;
    int32_t endOfLast = 0;
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            if (first < 0)
                first = start;
            endOfLast = offset;
        }
    }
    if (first < 0)
        return {};
    return std::string(
        text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(endOfLast - first)));
}

bool startsWithPunctuationOrWhiteSpace(std::string_view text) {
    if (text.empty())
        return false;
    int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
    return c >= 0 && (u_ispunct(c) || u_isUWhiteSpace(c));
}

bool isValidUtf8(std::string_view bytes) {
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(bytes.size())) {
        if (!nextCharacter(bytes, offset))
            return false;
    }
    return true;
}

// Well-formed characters are copied byte for byte. For 61 E2 82 the result is "a" and a single
// U+FFFD, as the cut-off character is one subsequence.
std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(bytes.size())) {
        const int32_t start = offset;
        if (nextCharacter(bytes, offset))
            text.append(bytes.substr(static_cast<std::size_t>(start),
                                     static_cast<std::size_t>(offset - start)));
        else
            text += kReplacementCharacter;
    }
    return text;
}

// For 61 E2 82 the scan skips 82, finds the lead E2 at index 1 and returns 2.
std::size_t incompleteUtf8Tail(std::string_view bytes) {
    // A character is at most four bytes, so an unfinished one starts in the last three; its lead
    // is the last byte there that is not a continuation byte.
    const std::size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t i = bytes.size(); i > from; --i) {
        const auto byte = static_cast<uint8_t>(bytes[i - 1]);
        if (U8_IS_TRAIL(byte))
            continue;
        if (!U8_IS_LEAD(byte))
            return 0;
        auto offset = static_cast<int32_t>(i - 1);
        const bool complete = nextCharacter(bytes, offset);
        // Unfinished only if the decoder ran out of bytes. In E0 80 it stops after E0, which 80
        // may not follow, so the tail is ill-formed and gives 0.
        return !complete && offset == static_cast<int32_t>(bytes.size()) ? bytes.size() - (i - 1)
                                                                         : 0;
    }
    // Reached for empty input or when only continuation bytes were seen; those end a four-byte
    // character or are ill-formed, and neither waits for more.
    return 0;
}

std::string decodeUtf16(std::string_view bytes, ByteOrder order) {
    return decodeWithConverter(order == ByteOrder::bigEndian ? "UTF-16BE" : "UTF-16LE", bytes);
}

std::string decodeMacOSRoman(std::string_view bytes) {
    return decodeWithConverter("macintosh", bytes);
}

} // namespace ov
