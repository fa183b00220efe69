// Text made safe for XML and HTML markup we write: element text and attribute values alike.
//
// Any thread. Nothing fails; the bytes are not checked (see the writers for what they accept).
#pragma once

#include <string>
#include <string_view>

namespace ov {

// Escapes &, <, >, " and '.
[[nodiscard]] std::string escapedMarkupText(std::string_view text);

} // namespace ov
