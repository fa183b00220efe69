// Files that are not regular files, made for tests that check a reader or writer refuses them.
//
// Test support only; any thread. Failures throw std::runtime_error naming the path.
#pragma once

#include "foundation/file_descriptor.h"

#include <filesystem>

namespace cw::testing {

// Makes a FIFO (named pipe) at `path`, with no reader or writer attached.
void makeFifo(const std::filesystem::path& path);

// Makes a listening local socket at `path`; the socket exists while the result is open.
[[nodiscard]] ov::FileDescriptor makeSocket(const std::filesystem::path& path);

} // namespace cw::testing
