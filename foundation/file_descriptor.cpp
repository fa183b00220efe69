#include "foundation/file_descriptor.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace ov {

FileDescriptor::~FileDescriptor() {
    reset();
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void FileDescriptor::reset() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int FileDescriptor::close() {
    // Linux releases the descriptor even when close fails (also on EINTR), so it is not retried.
    if (m_fd >= 0 && ::close(std::exchange(m_fd, -1)) != 0)
        return errno;
    return 0;
}

int FileDescriptor::release() {
    return std::exchange(m_fd, -1);
}

} // namespace ov
