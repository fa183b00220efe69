// Reading a whole file into memory.
//
// Any thread; blocks while it reads. Failures throw OVError (domain kPOSIXErrorDomain, code the
// errno value, description its text, subject the path).
#pragma once

#include "foundation/ov_error.h"

#include <filesystem>
#include <string>

namespace ov {

// Every byte of the file, as it is on disk. A folder or unreadable file fails.
[[nodiscard]] std::string readFileContents(const std::filesystem::path& path);

} // namespace ov
