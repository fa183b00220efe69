// An open file descriptor that is closed when its owner goes away.
//
// Thread rules: one owner; the descriptor itself may be used from any thread.
// Failures: none; a failed close at the end is ignored (callers that care close explicitly).
#pragma once

namespace cw::pkg {

class FileDescriptor {
public:
    // Takes ownership of `fd`; -1 means none.
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace cw::pkg
