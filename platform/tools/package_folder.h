// Turning folders into xar archives: the tree walk behind `xar -cf` and `pkgutil --flatten`.
//
// Any thread; blocks while it reads and writes. Failures throw (cw::pkg::PkgError for the archive,
// std::filesystem::filesystem_error for the walk); nothing is left at the destination then.
#pragma once

#include "platform/pkg/xar_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace cw::tools {

// Chooses the encoding of a file from its entry path.
using EncodingChooser = std::function<cw::pkg::XarEncoding(const std::string& entryPath)>;

// Adds `source` (a file, symlink or folder with everything in it, symlinks not followed) as
// `entryPath`; folder entries are sorted by name. Permission bits and modification times come
// from the file system (times later than `latestTime`, when given, recorded as it); owner and
// group are root and wheel.
void addPathToXar(cw::pkg::XarWriter& writer, const std::filesystem::path& source,
                  const std::string& entryPath, const EncodingChooser& encodingFor,
                  std::optional<std::int64_t> latestTime = std::nullopt);

// The encodings Apple's tools use: "Payload" and "Scripts" (already compressed) stored, the
// rest zlib.
[[nodiscard]] cw::pkg::XarEncoding packageEncodingFor(const std::string& entryPath);

// Writes the expanded package in `folder` as a flat package at `package`, replacing it when
// complete. "Distribution" goes last, so component data comes first in the heap as in Apple's
// products. With `sourceDateEpoch`, that is the archive's creation time and the latest
// modification time it records, for a reproducible package.
void flattenPackageFolder(const std::filesystem::path& folder, const std::filesystem::path& package,
                          std::optional<std::int64_t> sourceDateEpoch = std::nullopt);

} // namespace cw::tools
