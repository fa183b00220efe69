// Reading and writing whole files in the steps of a build: text files the project names (the
// installer script) or a tool wrote (an expanded product's Distribution), and files the build
// makes in its working tree.
//
// Any thread. Failures throw ov::OVError of the POSIX domain naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace cw {

// The file's text as UTF-8. A byte-order mark tells UTF-8 or UTF-16 (and is dropped); text
// without one is taken as UTF-8 when it is valid UTF-8, else as Mac OS Roman. Only a regular file
// of at most `sizeLimit` bytes is read (see foundation/file_contents.h).
[[nodiscard]] std::string readTextFile(const std::filesystem::path& path, std::uint64_t sizeLimit);

// Writes `bytes` to the file, replacing any file of that name (not atomically: these files live
// only in the build's working tree).
void writeFileContents(const std::filesystem::path& path, std::string_view bytes);

} // namespace cw
