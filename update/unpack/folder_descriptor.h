// Descriptor-relative file operations for code that must not be fooled by a path changing under
// it (the unpacker and the privileged swap): every folder is opened without following a symbolic
// link and everything below it is reached through the open descriptor, never by path again.
// Standard library and POSIX only.
//
// Any thread; nothing is shared. Opening functions answer -1 with errno set; removeTreeAt answers
// whether everything went.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cw::update {

// Owns one open descriptor and closes it when destroyed.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// `name` inside the open folder `folder`, opened as a folder; a symbolic link is refused (ELOOP
// or ENOTDIR). `name` is one component.
[[nodiscard]] int openFolderAt(int folder, const std::string& name);

// Removes `name` inside `folder` and, for a folder, all it holds, never following a link.
bool removeTreeAt(int folder, const std::string& name);

// Why a bounded read failed.
enum class SmallFileFailure { unreadable, notRegular, tooLarge };

// The bytes of the regular file `name` inside `folder`, read through a descriptor opened without
// following a link and without blocking (a pipe or device put there is refused, never read), at
// most `limit` bytes; the failure otherwise.
struct SmallFile {
    std::string bytes;
    std::optional<SmallFileFailure> failure;
};
[[nodiscard]] SmallFile readSmallFileAt(int folder, const std::string& name, std::size_t limit);

// Copies what is left to read of `from` to `to`, retrying interrupted calls. Answers which side
// failed, if one did (errno says why).
enum class CopyFailure { none, reading, writing };
[[nodiscard]] CopyFailure copyContents(int from, int to);

} // namespace cw::update
