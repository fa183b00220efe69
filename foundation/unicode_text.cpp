#include "foundation/unicode_text.h"

#include <cassert>
#include <memory>
#include <string>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <vector>

namespace ov {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string decomposedCanonically(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    assert(U_SUCCESS(status) && "ICU's normalization data is part of the library");
    icu::UnicodeString result = nfd->normalize(fromUtf8(text), status);
    return U_SUCCESS(status) ? toUtf8(result) : std::string(text);
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = fromUtf8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter converterForCodePage(int codePage) {
    std::vector<std::string> names;
    if (codePage == 10000) {
        names.emplace_back("macintosh");
    }
    for (const char* prefix : {"windows-", "cp", "ibm-"}) {
        names.push_back(prefix + std::to_string(codePage));
    }
    for (const std::string& name : names) {
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status) && converter) {
            return converter;
        }
    }
    return nullptr;
}

} // namespace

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
    if (!converter) {
        return toUtf8(
            icu::UnicodeString(bytes.data(), static_cast<int32_t>(bytes.size()), "latin1"));
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(),
                            status);
    return toUtf8(text);
}

} // namespace ov
