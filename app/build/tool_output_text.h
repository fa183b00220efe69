// Turning the bytes a tool printed into text: UTF-8 when they are UTF-8, Mac OS Roman otherwise.
//
// Pure function; any thread. Mac OS Roman gives every byte a character, so decoding never fails.
#pragma once

#include <string>
#include <string_view>

namespace cw {

// The bytes as text: unchanged when they are UTF-8, else decoded as Mac OS Roman.
[[nodiscard]] std::string decodeToolOutput(std::string_view bytes);

} // namespace cw
