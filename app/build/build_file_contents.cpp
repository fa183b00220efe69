/*
 * Reads a whole text file as UTF-8 and writes a whole file with POSIX calls. Reading picks the
 * decoder from the first bytes and leaves text without a mark to decodeToolOutput(). Writing
 * repeats until no bytes are left and reports a failure with its errno and the path.
 */
#include "app/build/build_file_contents.h"

#include "app/build/build_file_operations.h"
#include "app/build/tool_output_text.h"
#include "foundation/file_contents.h"
#include "foundation/file_descriptor.h"
#include "foundation/unicode_text.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace cw {

namespace fs = std::filesystem;

namespace {

// The default argument is evaluated at each call, so errno is taken before anything in the body
// can change it.
[[noreturn]] void throwErrno(const fs::path& path, int code = errno) {
    throw fileSystemError(std::error_code(code, std::generic_category()), path);
}

} // namespace

std::string readTextFile(const fs::path& path, std::uint64_t sizeLimit) {
    const std::string bytes = ov::readFileContents(path, sizeLimit);
    std::string_view view = bytes;
    if (view.starts_with("\xEF\xBB\xBF")) {
        return std::string(view.substr(3));
    }
    if (view.starts_with("\xFE\xFF")) {
        return ov::decodeUtf16(view.substr(2), ov::ByteOrder::bigEndian);
    }
    if (view.starts_with("\xFF\xFE")) {
        return ov::decodeUtf16(view.substr(2), ov::ByteOrder::littleEndian);
    }
    return decodeToolOutput(view);
}

void writeFileContents(const fs::path& path, std::string_view bytes) {
    ov::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.isOpen()) {
        throwErrno(path);
    }
    // write() may take fewer bytes than it is given: if 4 of 10 are written, the next round sends
    // the other 6. Empty `bytes` skips the loop and leaves an empty file.
    while (!bytes.empty()) {
        ssize_t count = ::write(fd.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The error is taken before the descriptor closes, so it reports the write's errno.
            throwErrno(path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // Closed by hand because some file systems report a failed write only at this point.
    if (const int error = fd.close()) {
        throwErrno(path, error);
    }
}

} // namespace cw
