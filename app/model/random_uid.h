// The ten-letter uids that identify installers, components and component files.
//
// Any thread may call randomUID; it never fails.
#pragma once

#include <string>
#include <string_view>

namespace cw {

// A new text of exactly ten letters 'a'…'z', each drawn independently and
// uniformly. Uids are not checked against those already in use.
[[nodiscard]] std::string randomUID();

// True when `text` has the form randomUID gives: exactly ten letters 'a'…'z'.
// A project file may hold other uids (written by hand); reading takes any text.
[[nodiscard]] bool isWellFormedUID(std::string_view text);

} // namespace cw
