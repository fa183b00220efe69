// Reading a whole file into memory, or opening one to read part of it: the one way every room
// opens a file a user or a peer gave us.
//
// Only regular files are read (a symbolic link is followed to its target). A FIFO, device, socket
// or folder is refused without blocking and without reading a byte of it, and a file larger than
// the caller's limit is refused rather than read, so a hostile path can neither hang the caller
// nor exhaust its memory.
//
// Any thread; blocks while it reads. Failures throw OVError (domain kPOSIXErrorDomain, subject the
// path): a failed system call gives its errno value and text; a file that is not a regular file
// gives EISDIR for a folder and EINVAL otherwise, described as "is a folder", "is a FIFO",
// "is a device" or "is a socket"; a file above the limit gives EFBIG, "is larger than <limit>".
#pragma once

#include "foundation/file_descriptor.h"
#include "foundation/ov_error.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ov {

inline constexpr std::uint64_t kMebibyte = 1024 * 1024;

// The most each kind of file may hold before a reader refuses it.
inline constexpr std::uint64_t kProjectDocumentSizeLimit = 64 * kMebibyte;
// Scripts: the script editor's documents and the installer's scripts.
inline constexpr std::uint64_t kScriptSizeLimit = 16 * kMebibyte;
// The installer window's content files (welcome, read me, licence, conclusion, background) and
// the files the content preview shows.
inline constexpr std::uint64_t kContentFileSizeLimit = 64 * kMebibyte;
inline constexpr std::uint64_t kPropertyListSizeLimit = 16 * kMebibyte;
// Keys, certificates and signing identities.
inline constexpr std::uint64_t kKeyFileSizeLimit = 1 * kMebibyte;
// Small text files the system keeps (os-release, a package's receipt, a notary log).
inline constexpr std::uint64_t kSmallTextFileSizeLimit = 1 * kMebibyte;

// An open regular file and its size when it was opened.
struct RegularFile {
    FileDescriptor descriptor;
    std::uint64_t size = 0;
};

// Opens the regular file at `path` for reading, for readers that take only part of a file or
// read it piece by piece; refuses what readFileContents refuses, size aside.
[[nodiscard]] RegularFile openRegularFile(const std::filesystem::path& path);

// Every byte of the regular file at `path`, as it is on disk; at most `sizeLimit` bytes.
[[nodiscard]] std::string readFileContents(const std::filesystem::path& path,
                                           std::uint64_t sizeLimit);

// How a size limit reads in messages: "64 MiB", "512 KiB", "100 bytes".
[[nodiscard]] std::string describedSizeLimit(std::uint64_t bytes);

} // namespace ov
