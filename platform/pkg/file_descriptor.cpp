#include "platform/pkg/file_descriptor.h"

#include <unistd.h>
#include <utility>

namespace cw::pkg {

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The descriptor this object held is closed when `other` goes away.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
}

} // namespace cw::pkg
