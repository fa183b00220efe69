// Turning the bytes a tool printed into text: UTF-8 when they are UTF-8, Mac OS Roman otherwise.
//
// Pure functions; any thread. Mac OS Roman gives every byte a character, so decoding never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cw {

// How many bytes at the end of the data are the start of a UTF-8 character whose remaining
// bytes have not arrived yet (0 to 3). Used to keep a character that a read split in two whole.
[[nodiscard]] std::size_t incompleteUtf8Tail(std::string_view bytes);

// Each byte as the Mac OS Roman character it stands for, written as UTF-8.
[[nodiscard]] std::string decodeMacOSRoman(std::string_view bytes);

// The bytes as text: unchanged when they are UTF-8, else decoded as Mac OS Roman.
[[nodiscard]] std::string decodeToolOutput(std::string_view bytes);

} // namespace cw
