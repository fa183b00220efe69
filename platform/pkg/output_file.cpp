/*
 * Builds a file under a temporary name in the destination's folder and renames it into place at
 * the end. The constructor creates the temporary, the writing methods fill it through one
 * descriptor, and commit() sets the mode, flushes, closes and renames, in that order. An open
 * m_file means that writing is allowed; a non-empty m_temporary means that the destructor has a
 * file to remove, which also covers a commit() that failed.
 */
#include "platform/pkg/output_file.h"

#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::pkg {

namespace {

// A bare name such as "a.pkg" has no parent path, so its folder is the current one.
std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

void writeAllToDescriptor(int fd, std::string_view bytes, const std::string& subject) {
    // write() may take fewer bytes than asked: if it takes 4096 of 10000, the next round offers
    // the other 5904.
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(errno, "cannot write", subject);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

OutputFile::OutputFile(std::filesystem::path destination, unsigned mode, bool replaceExisting)
    : m_destination(std::move(destination)), m_mode(mode), m_replaceExisting(replaceExisting) {
    // For "out/a.pkg" the pattern is "out/.a.pkg.XXXXXX". The shared folder keeps both names on
    // one file system, as rename() needs. mkstemp() overwrites the X's in place, so m_temporary is
    // set afterwards.
    std::string pattern =
        (folderOf(m_destination) / ("." + m_destination.filename().string() + ".XXXXXX")).string();
    m_file = ov::FileDescriptor(::mkstemp(pattern.data()));
    if (!m_file.isOpen())
        throwSystemError(errno, "cannot create a temporary file beside it", m_destination.string());
    m_temporary = pattern;
}

OutputFile::~OutputFile() {
    m_file.reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

void OutputFile::write(std::string_view bytes) {
    if (!m_file.isOpen())
        throw PkgError(PkgErrorCode::invalidArgument, "write after commit", m_destination.string());
    writeAllToDescriptor(m_file.get(), bytes, m_destination.string());
    m_size += bytes.size();
}

void OutputFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (!m_file.isOpen())
        throw PkgError(PkgErrorCode::invalidArgument, "write after commit", m_destination.string());
    // Worked out before the loop moves `offset`. With a size of 100, 10 bytes at 0 leave it at
    // 100, and 10 bytes at 200 make it 210.
    const std::uint64_t end = offset + bytes.size();
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(m_file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(errno, "cannot write", m_destination.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    m_size = std::max(m_size, end);
}

void OutputFile::startWriteback(std::uint64_t offset, std::uint64_t length) {
    // Only a hint: where the kernel cannot, commit() flushes it all the same.
    if (m_file.isOpen())
        (void)::sync_file_range(m_file.get(), static_cast<off_t>(offset),
                                static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

void OutputFile::copyFrom(int fd, std::uint64_t offset, std::uint64_t length) {
    if (!m_file.isOpen())
        throw PkgError(PkgErrorCode::invalidArgument, "write after commit", m_destination.string());
    const std::string subject = m_destination.string();
    auto source = static_cast<off_t>(offset);
    std::uint64_t left = length;
    bool kernelCopy = true;
    std::string buffer;
    while (left > 0) {
        if (kernelCopy) {
            // The call advances `source` itself, and the null output offset makes it write at, and
            // move, m_file's own position. The fallback below can therefore pick up where the
            // kernel stopped, even midway.
            const ssize_t copied = ::copy_file_range(fd, &source, m_file.get(), nullptr,
                                                     static_cast<std::size_t>(left), 0);
            if (copied > 0) {
                left -= static_cast<std::uint64_t>(copied);
                m_size += static_cast<std::uint64_t>(copied);
                continue;
            }
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                errno != EOPNOTSUPP)
                throwSystemError(errno, "cannot copy into", subject);
            if (copied == 0)
                throwSystemError(EIO, "the data to copy ended early", subject);
            kernelCopy = false; // not between these file systems: copy through memory
            buffer.resize(1u << 20);
        }
        const ssize_t got =
            ::pread(fd, buffer.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left)), source);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throwSystemError(got < 0 ? errno : EIO, "cannot read the data to copy", subject);
        // write() adds to m_size, so this path must not, unlike the kernel copy above.
        write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        source += got;
        left -= static_cast<std::uint64_t>(got);
    }
}

void OutputFile::commit() {
    const std::string subject = m_destination.string();
    // mkstemp() creates the file with mode 0600, so the wanted mode is applied here; fchmod()
    // ignores the umask.
    if (::fchmod(m_file.get(), static_cast<mode_t>(m_mode)) != 0)
        throwSystemError(errno, "cannot set permissions", subject);
    if (::fsync(m_file.get()) != 0)
        throwSystemError(errno, "cannot flush to disk", subject);
    if (const int error = m_file.close())
        throwSystemError(error, "cannot close", subject);
    if (m_replaceExisting) {
        if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
            throwSystemError(errno, "cannot put the file in place", subject);
    } else {
        // The kernel checks and renames in one step; a separate existence test would leave a gap
        // in which another process could create the file.
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw PkgError(PkgErrorCode::alreadyExists, "already exists", subject);
            throwSystemError(errno, "cannot put the file in place", subject);
        }
    }
    // The temporary name is gone now; an empty path tells the destructor to unlink nothing.
    m_temporary.clear();
}

} // namespace cw::pkg
