// Lists a folder tree the way a payload stores it: "." first, then each
// folder's entries sorted by name bytes, depth first, symbolic links not followed.
//
// Any thread; blocks while it reads the file system. Throws PkgError (ioFailure)
// naming the path for a missing or unreadable folder, and for anything that is
// neither a regular file, a folder nor a symbolic link (sockets, pipes, devices).
#pragma once

#include "platform/pkg/bom_entry.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cw::pkg {

struct FileTreeEntry {
    std::string relativePath; // "." or "./a/b"
    BomEntryType type = BomEntryType::file;
    std::uint32_t mode = 0; // st_mode: type and permission bits
    std::uint64_t size = 0; // regular files: bytes; symbolic links: target length
    std::int64_t mtime = 0;
    std::string linkTarget;

    // Where the entry is on disk, given the folder that was walked (kept out of the entry: a
    // payload may have hundreds of thousands of them).
    [[nodiscard]] std::filesystem::path sourcePath(const std::filesystem::path& root) const;
};

[[nodiscard]] std::vector<FileTreeEntry> walkFileTree(const std::filesystem::path& root);

} // namespace cw::pkg
