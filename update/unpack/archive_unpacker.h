// The one unpacker of update archives (zip, tar, tar.gz, tar.bz2), used alike by the application
// for a download and by the swap step that may run as root. It writes only into an open, empty
// folder and only through descriptors:
//  1. Only regular files, folders and symbolic links are made; devices, pipes, sockets and
//     anything else are refused.
//  2. No entry path is absolute or holds ".."; no entry is written through a link made earlier
//     (every folder on the way is opened without following links).
//  3. A symbolic link must stay inside the folder once resolved through the other links of the
//     archive (`a -> .` then `b -> a/..` is refused); every link is checked again when all entries
//     are written, so a later link cannot change where an earlier one leads.
//  4. Modes keep at most 0755: no set-id or sticky bits, nothing writable by others; owners are
//     never taken from the archive (what is made belongs to whoever unpacks).
//  5. A top-level entry named in `reservedNames` (the archive itself, its signature, its checksum
//     file) is refused.
// Standard library, POSIX and libarchive only; libarchive is loaded on the first unpacking (see
// libarchive_functions.h), and a failure to load it is an unreadable archive.
//
// One unpacking per object, on the calling thread; `shouldStop` and `progress` run on it too.
// Failures throw UnpackError; the caller removes the folder's contents (they are unusable).
// UnpackError stays a standard-library exception, not an ov::OVError: the privileged swap step
// links this unpacker and nothing of the system's foundation.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct archive;

namespace cw::update {

enum class ArchiveFormat { zip, tar };

// The format the file name asks for ("App.zip", "App.tar.gz", "App.tgz", ...), or none.
[[nodiscard]] std::optional<ArchiveFormat> archiveFormatOf(std::string_view fileName);

class UnpackError : public std::runtime_error {
public:
    enum class Kind {
        unreadable,  // not an archive of its format, cut short, or a read failed
        outside,     // an absolute path, "..", or a path through a link
        linkOutside, // a link that leads out of the folder
        notAllowed,  // a device, pipe, socket or other kind of item
        reserved,    // named like the archive or its sidecars
        unwritable,  // the folder refused an item
        stopped,     // shouldStop answered true
    };
    UnpackError(Kind kind, std::string subject, const std::string& message)
        : std::runtime_error(message), m_kind(kind), m_subject(std::move(subject)) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    // The entry path or the reader's own message.
    [[nodiscard]] const std::string& subject() const { return m_subject; }

private:
    Kind m_kind;
    std::string m_subject;
};

struct UnpackOptions {
    std::vector<std::string> reservedNames;
    std::function<bool()> shouldStop; // polled between blocks; none means never
    std::function<void()> progress;   // after each block read
};

class ArchiveUnpacker {
public:
    // `destination` is an open folder; it stays owned by the caller.
    ArchiveUnpacker(int destination, UnpackOptions options);

    // Reads the archive from the open file `archive` (seekable, for zip).
    void unpackFile(int archive, ArchiveFormat format);
    // Reads the archive from memory.
    void unpackMemory(const void* data, std::size_t size, ArchiveFormat format);

private:
    void unpack(struct ::archive* archive);

    int m_destination;
    UnpackOptions m_options;
};

} // namespace cw::update
