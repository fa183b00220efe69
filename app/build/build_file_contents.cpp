#include "app/build/build_file_contents.h"

#include "app/build/build_file_operations.h"
#include "app/build/tool_output_text.h"
#include "foundation/unicode_text.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace cw {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const fs::path& path) {
    throw fileSystemError(std::error_code(errno, std::generic_category()), path);
}

// A failed read or write reports its own errno, not whatever closing the descriptor leaves.
[[noreturn]] void closeAndThrowErrno(int fd, const fs::path& path) {
    int error = errno;
    ::close(fd);
    errno = error;
    throwErrno(path);
}

// UTF-16 after its byte-order mark; a lone surrogate or an odd last byte becomes U+FFFD.
std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        auto first = static_cast<unsigned char>(bytes[i]);
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    constexpr std::uint32_t kReplacement = 0xFFFD;
    std::string text;
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        std::uint32_t unit = unitAt(i);
        i += 2;
        if (unit >= 0xD800 && unit < 0xDC00) {
            std::uint32_t low = i + 1 < bytes.size() ? unitAt(i) : 0;
            if (low >= 0xDC00 && low < 0xE000) {
                i += 2;
                ov::appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
                ov::appendUtf8(text, kReplacement);
            }
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            ov::appendUtf8(text, kReplacement);
        } else {
            ov::appendUtf8(text, unit);
        }
    }
    if (i < bytes.size()) {
        ov::appendUtf8(text, kReplacement);
    }
    return text;
}

} // namespace

std::string readTextFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno(path);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            closeAndThrowErrno(fd, path);
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);

    std::string_view view = bytes;
    if (view.starts_with("\xEF\xBB\xBF")) {
        return std::string(view.substr(3));
    }
    if (view.starts_with("\xFE\xFF")) {
        return decodeUtf16(view.substr(2), true);
    }
    if (view.starts_with("\xFF\xFE")) {
        return decodeUtf16(view.substr(2), false);
    }
    return decodeToolOutput(view);
}

void writeFileContents(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throwErrno(path);
    }
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            closeAndThrowErrno(fd, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    if (::close(fd) != 0) {
        throwErrno(path);
    }
}

} // namespace cw
