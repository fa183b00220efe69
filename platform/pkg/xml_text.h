// Text as it may appear in the XML documents we write (TOC, PackageInfo, Distribution).
#pragma once

#include <string>
#include <string_view>

namespace cw::pkg {

// True for valid UTF-8 without the control characters XML 1.0 forbids (tab, LF and CR are fine).
[[nodiscard]] bool isValidXmlText(std::string_view text);

} // namespace cw::pkg
