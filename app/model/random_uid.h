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
// Uids name folders of a build, so a project read from disk must hold this form.
[[nodiscard]] bool isWellFormedUID(std::string_view text);

} // namespace cw
