/*
 * Defines blankness through trimming, so both follow one idea of white space.
 */
#include "app/model/text_helpers.h"

#include "foundation/unicode_text.h"

#include <algorithm>
#include <cctype>

namespace cw {

bool isBlank(std::string_view text) {
    return trimmed(text).empty();
}

std::string trimmed(std::string_view text) {
    return ov::trimmingWhiteSpace(text);
}

std::string lowercasedASCII(std::string text) {
    // Bytes go in as unsigned char because std::tolower must not be given negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace cw
