// The file-system operations of a build's steps, with failures reported as errors of the POSIX
// domain that name the file concerned.
//
// Any thread. Each function throws ov::OVError (domain ov::kPOSIXErrorDomain, code errno, subject
// the path) when the file system refuses.
#pragma once

#include "foundation/ov_error.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace cw {

// An error of the POSIX domain for `code`, about `path`.
[[nodiscard]] ov::OVError fileSystemError(const std::error_code& code,
                                          const std::filesystem::path& path);

// Creates the folder and any missing parents; a folder already there is fine.
void createFolder(const std::filesystem::path& path);

// Removes a file, a symbolic link (not what it points to) or a folder tree.
void removeItem(const std::filesystem::path& path);

// Whether anything, a dangling symbolic link included, is at the path.
[[nodiscard]] bool itemExists(const std::filesystem::path& path);

// Copies a file, a symbolic link (as a link) or a folder with everything in it to `to`, keeping
// permission bits. Nothing at `to` is replaced: when an item is already there the copy fails
// with EEXIST.
void copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Stages an item for packaging as copyItem does, keeping what installs from it: each file's,
// link's and folder's modification time and permission bits. The staged tree is only read
// afterwards, so a regular file is hard-linked to its source where the file system allows it
// (the same inode keeps time and mode by itself) and copied inside the kernel otherwise; nothing
// may change the mode or contents of a staged file. A staged folder stays readable, writable and
// searchable by its owner, so the working tree can be removed. Fails like copyItem; a socket, pipe
// or device is refused (ENOTSUP).
void stageItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the contents of a file (following a symbolic link at `from`) to a new file at `to`.
// Nothing at `to` is replaced (EEXIST).
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Sets the permission bits of the item (not following a symbolic link at the path).
void setPermissions(const std::filesystem::path& path, std::filesystem::perms permissions);

} // namespace cw
