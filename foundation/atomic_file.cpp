/*
 * Both forms of the write share one path: the byte-string form wraps its bytes in a producer, and
 * the producer form streams into a temporary sibling that replaces the destination only at the
 * last step. Every failure after the temporary file exists passes through one handler that removes
 * it.
 */
#include "foundation/atomic_file.h"

#include "foundation/file_descriptor.h"
#include "foundation/ov_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what,
                             const std::filesystem::path& path) {
    throw OVError(kPOSIXErrorDomain, error, what + ": " + std::strerror(error), path.string());
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    // write() may take fewer bytes than asked: of 10 with 4 taken, the loop sends the remaining 6.
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "cannot write", path);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    writeFileAtomically(
        path, [bytes](const ByteWriter& write) { write(bytes); }, mode);
}

void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(const ByteWriter&)>& produce, unsigned mode) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // The sibling's folder keeps rename() within one file system, where it replaces in one step.
    // mkstemp() fills in the X's in place, so this string then names the real file.
    std::string templ = (folder / ("." + path.filename().string() + ".XXXXXX")).string();

    FileDescriptor file(::mkstemp(templ.data()));
    if (!file.isOpen())
        throwErrno(errno, "cannot create a temporary file beside it", path);

    // mkstemp() creates a private file, so the mode must be set explicitly; the mask drops the
    // file type bits from st_mode.
    struct stat existing {};
    const mode_t finalMode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                  : static_cast<mode_t>(mode);
    try {
        produce([&file, &path](std::string_view bytes) { writeAll(file.get(), bytes, path); });
        if (::fchmod(file.get(), finalMode) != 0)
            throwErrno(errno, "cannot set permissions", path);
        // Flushed before the rename, or a crash could leave the final name on incomplete data.
        if (::fsync(file.get()) != 0)
            throwErrno(errno, "cannot flush to disk", path);
        // Some file systems report a failed write only at close.
        if (const int error = file.close())
            throwErrno(error, "cannot close", path);
        if (::rename(templ.c_str(), path.c_str()) != 0)
            throwErrno(errno, "cannot replace", path);
    } catch (...) {
        file.reset();
        ::unlink(templ.c_str());
        throw;
    }
}

} // namespace ov
