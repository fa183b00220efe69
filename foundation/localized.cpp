/*
 * Formats in two passes over the same arguments: the first measures the text, the second writes it
 * into a string of that size.
 */
#include "foundation/localized.h"

#include <cstdarg>
#include <cstdio>

namespace ov {

std::string localized(const char* key, const char* comment, ...) {
    (void)comment; // for translators only
    va_list arguments;
    va_start(arguments, comment);
    // vsnprintf uses up the list it is given, so measuring works on a copy.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, key, copy);
    va_end(copy);
    std::string text;
    // An empty result or a formatting error (negative length) gives an empty string.
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        // The extra byte is the terminator, which lands on the string's own null.
        std::vsnprintf(text.data(), text.size() + 1, key, arguments);
    }
    va_end(arguments);
    return text;
}

} // namespace ov
