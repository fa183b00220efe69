#include "foundation/file_contents.h"

#include "foundation/file_descriptor.h"
#include "foundation/ov_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ov {

namespace {

[[noreturn]] void throwErrno(int code, const std::filesystem::path& path) {
    throw OVError(kPOSIXErrorDomain, code, std::strerror(code), path.string());
}

} // namespace

std::string readFileContents(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        throwErrno(errno, path);
    std::string bytes;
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
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace ov
