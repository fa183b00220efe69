#include "platform/pkg/output_file.h"

#include "platform/pkg/pkg_error.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::pkg {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

void writeAllToDescriptor(int fd, std::string_view bytes, const std::string& subject) {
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
    std::string pattern =
        (folderOf(m_destination) / ("." + m_destination.filename().string() + ".XXXXXX")).string();
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0)
        throwSystemError(errno, "cannot create a temporary file beside it", m_destination.string());
    m_temporary = pattern;
}

OutputFile::~OutputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

void OutputFile::write(std::string_view bytes) {
    if (m_fd < 0)
        throw PkgError(PkgErrorCode::invalidArgument, "write after commit", m_destination.string());
    writeAllToDescriptor(m_fd, bytes, m_destination.string());
    m_size += bytes.size();
}

void OutputFile::commit() {
    const std::string subject = m_destination.string();
    if (::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0)
        throwSystemError(errno, "cannot set permissions", subject);
    if (::fsync(m_fd) != 0)
        throwSystemError(errno, "cannot flush to disk", subject);
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throwSystemError(errno, "cannot close", subject);
    if (m_replaceExisting) {
        if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
            throwSystemError(errno, "cannot put the file in place", subject);
    } else {
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw PkgError(PkgErrorCode::alreadyExists, "already exists", subject);
            throwSystemError(errno, "cannot put the file in place", subject);
        }
    }
    m_temporary.clear();
}

int OutputFile::createScratchFile(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string pattern = (folder / ".scratch.XXXXXX").string();
    fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throwSystemError(errno, "cannot create a scratch file", folder.string());
    ::unlink(pattern.c_str());
    return fd;
}

} // namespace cw::pkg
