// Extracts the entries of an xar archive into a folder without ever leaving it.
//
// Archives are outside input, so:
//  1. every entry name must be a plain name: not empty, ".", "..", nor holding "/";
//  2. entries are created relative to folder descriptors opened without following symlinks, so
//     nothing is written through a symlink, whether it came from the archive or was already there;
//  3. an existing file is never replaced (alreadyExists); an existing folder is entered;
//  4. each file is written under a temporary name, checked against its checksums and sizes, and
//     only then given its name; when anything fails, everything this call created is removed;
//  5. permission bits come from the archive without set-id and sticky bits (0644 and 0755 when
//     absent); folders get theirs once their contents are written.
// Any thread; one call per destination at a time. Blocks while it writes. Failures throw PkgError.
#pragma once

#include "platform/pkg/xar_reader.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cw::pkg {

struct XarExtractOptions {
    // Empty: every entry. Otherwise the entries whose path equals one of these or lies below it
    // (with the folders leading to them); a name that matches nothing is an error.
    std::vector<std::string> names;
};

// Extracts into `destination`, which must be an existing folder.
void extractXar(const XarReader& reader, const std::filesystem::path& destination,
                const XarExtractOptions& options = {});

// Extracts everything into a new folder `destination`, which must not exist yet
// (alreadyExists): the archive is extracted beside it and renamed into place when complete.
void extractXarToNewFolder(const XarReader& reader, const std::filesystem::path& destination);

} // namespace cw::pkg
