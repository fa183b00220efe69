#include "foundation/file_contents.h"

#include "foundation/file_descriptor.h"
#include "foundation/ov_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

[[noreturn]] void throwErrno(int code, const std::filesystem::path& path) {
    throw OVError(kPOSIXErrorDomain, code, std::strerror(code), path.string());
}

// What a file that is not a regular file is, in the words of the error; empty for a regular file.
std::string notRegularKind(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISFIFO(mode))
        return "is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device";
    if (S_ISSOCK(mode))
        return "is a socket";
    return "is not a regular file";
}

[[noreturn]] void throwNotRegular(mode_t mode, const std::filesystem::path& path) {
    throw OVError(kPOSIXErrorDomain, S_ISDIR(mode) ? EISDIR : EINVAL, notRegularKind(mode),
                  path.string());
}

[[noreturn]] void throwTooLarge(std::uint64_t limit, const std::filesystem::path& path) {
    throw OVError(kPOSIXErrorDomain, EFBIG, "is larger than " + describedSizeLimit(limit),
                  path.string());
}

} // namespace

std::string describedSizeLimit(std::uint64_t bytes) {
    if (bytes >= kMebibyte && bytes % kMebibyte == 0)
        return std::to_string(bytes / kMebibyte) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

RegularFile openRegularFile(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO without a writer, or a device that waits for a carrier, returns
    // at once instead of blocking; the type check below then refuses it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.isOpen()) {
        const int code = errno;
        // A socket cannot be opened at all (ENXIO); say what it is rather than "No such device".
        struct stat status {};
        if (code == ENXIO && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            throwNotRegular(status.st_mode, path);
        throwErrno(code, path);
    }
    // The type of what was opened, not of what the path named a moment before.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        throwErrno(errno, path);
    if (!S_ISREG(status.st_mode))
        throwNotRegular(status.st_mode, path);
    // O_NONBLOCK means nothing for a regular file, but the descriptor may be handed on.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags == -1 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == -1)
        throwErrno(errno, path);
    return {std::move(fd), static_cast<std::uint64_t>(status.st_size)};
}

std::string readFileContents(const std::filesystem::path& path, std::uint64_t sizeLimit) {
    const auto [fd, size] = openRegularFile(path);
    if (size > sizeLimit)
        throwTooLarge(sizeLimit, path);

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, path);
        }
        if (count == 0)
            return bytes;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::uint64_t>(count) > sizeLimit)
            throwTooLarge(sizeLimit, path);
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace ov
