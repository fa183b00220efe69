// Lists a folder tree the way a payload stores it: "." first, then each
// folder's entries sorted by name bytes, depth first, symbolic links not followed.
//
// Any thread; blocks while it reads the file system. Throws PkgError (ioFailure)
// naming the path for a missing or unreadable folder, and for anything that is
// neither a regular file, a folder nor a symbolic link (sockets, pipes, devices).
//
// Each folder is read once through its descriptor (names looked up in it, not by path), and an
// entry records its parent, so a reader can open the files the same way (FileTreeOpener).
#pragma once

#include "foundation/file_descriptor.h"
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
    std::uint32_t parent = 0; // index of the folder holding it ("." is its own parent)

    // The last component of the path ("." for the root).
    [[nodiscard]] std::string_view name() const;

    // Where the entry is on disk, given the folder that was walked (kept out of the entry: a
    // payload may have hundreds of thousands of them).
    [[nodiscard]] std::filesystem::path sourcePath(const std::filesystem::path& root) const;
};

[[nodiscard]] std::vector<FileTreeEntry> walkFileTree(const std::filesystem::path& root);

// Opens the regular files of a walked tree, in the walk's order, relative to descriptors of their
// folders (kept open along the current branch only). One thread; failures throw PkgError naming
// the file. Symbolic links are not followed, at any level below the root.
class FileTreeOpener {
public:
    FileTreeOpener(std::filesystem::path root, const std::vector<FileTreeEntry>& entries);
    FileTreeOpener(const FileTreeOpener&) = delete;
    FileTreeOpener& operator=(const FileTreeOpener&) = delete;

    // A read-only descriptor of entries[index], a regular file.
    [[nodiscard]] ov::FileDescriptor open(std::size_t index);

private:
    struct Folder {
        std::size_t index;
        ov::FileDescriptor fd;
    };
    int folderFd(std::size_t index);

    std::filesystem::path m_root;
    const std::vector<FileTreeEntry>& m_entries;
    std::vector<Folder> m_branch; // "." first, each next one inside the one before
};

} // namespace cw::pkg
