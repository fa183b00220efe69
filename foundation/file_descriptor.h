// An open file descriptor that is closed when its owner goes away.
//
// Thread rules: one owner; the descriptor itself may be used from any thread.
// Failures: a failed close when the owner goes away (or in reset()) is ignored; callers that must
// know, such as writers whose data may only be flushed at close, call close() and check it.
#pragma once

namespace ov {

class FileDescriptor {
public:
    // Takes ownership of `fd`; -1 means none.
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // Closes the descriptor now (if any) and holds none.
    void reset();
    // Closes the descriptor now and holds none; answers 0, or the errno value of a failed close.
    // The descriptor is gone either way (it is never closed twice). Holding none answers 0.
    [[nodiscard]] int close();
    // Gives up ownership: the caller closes the returned descriptor.
    [[nodiscard]] int release();

private:
    int m_fd;
};

} // namespace ov
