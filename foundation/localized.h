// A localized format string filled with arguments.
//
// Any thread; cannot fail. There are no string tables on this platform, so the key is its own
// translation (as when a table lacks the key) and is formatted with the arguments.
#pragma once

#include <string>

namespace ov {

// `key` is a printf format and must be the caller's own literal; `comment` is for translators.
[[nodiscard]] std::string localized(const char* key, const char* comment, ...)
    __attribute__((format(printf, 1, 3)));

} // namespace ov
