// Whether a pattern's characters occur, in order and with gaps allowed, in a text.
//
// Any thread. Never fails; invalid UTF-8 is read as U+FFFD.
#pragma once

#include <string_view>

namespace ov {

// The text is canonically decomposed (the pattern is not); with `caseInsensitive` both are
// lower-cased. Each pattern character (a user-perceived character, compared by canonical
// equivalence) takes the earliest unused matching character of the text. An empty pattern matches
// every text; an accented letter in the text does not match its bare base letter.
[[nodiscard]] bool fuzzyMatch(std::string_view pattern, std::string_view text,
                              bool caseInsensitive);

} // namespace ov
