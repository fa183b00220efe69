/*
 * Deletes folder trees, reads small files and copies bytes through POSIX calls that start from an
 * open descriptor. removeTreeAt() handles one entry; a folder is first emptied by
 * removeContents(), which opens one more descriptor per level, and is then unlinked itself.
 * readSmallFileAt() checks type and size on the open file before reading, while copyContents()
 * works on two descriptors that stay the caller's. Whatever is opened by name here for use is held
 * by a Descriptor, so early returns close it too.
 */
#include "update/unpack/folder_descriptor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cw::update {

namespace {

// Deeper than any real bundle; keeps a crafted tree from using up descriptors.
constexpr int kMaximumDepth = 256;

bool removeContents(int folder, int depth) {
    if (depth > kMaximumDepth)
        return false;
    // closedir() also closes the descriptor under the listing, so it gets a duplicate; `folder`
    // itself must stay open for the calls below.
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing)
        return false;
    // All names are gathered before anything is deleted, because POSIX leaves open what readdir()
    // returns for entries removed during the listing.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    bool removed = true;
    for (const std::string& name : names) {
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            const Descriptor inner(openFolderAt(folder, name));
            if (!inner.isOpen() || !removeContents(inner.get(), depth + 1)) {
                // One failure does not end the loop: the siblings are still removed, and the false
                // result tells the caller that the folder cannot be unlinked yet.
                removed = false;
                continue;
            }
            // ENOENT means the entry went away in the meantime, which is the wanted result.
            if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                removed = false;
        } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            removed = false;
        }
    }
    return removed;
}

} // namespace

Descriptor::~Descriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        // The source gives up ownership; without the -1 both destructors would close the same
        // number.
        other.m_fd = -1;
    }
    return *this;
}

int openFolderAt(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool removeTreeAt(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    const Descriptor inner(openFolderAt(folder, name));
    if (!inner.isOpen() || !removeContents(inner.get(), 0))
        return false;
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

SmallFile readSmallFileAt(int folder, const std::string& name, std::size_t limit) {
    SmallFile result;
    const Descriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    // The status comes from the open descriptor, not the name, so the file checked is the file
    // read even if the name is replaced.
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        result.failure = SmallFileFailure::unreadable;
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.failure = SmallFileFailure::notRegular;
        return result;
    }
    if (static_cast<std::size_t>(status.st_size) > limit) {
        result.failure = SmallFileFailure::tooLarge;
        return result;
    }
    // The size may grow while it is read; one byte over the limit tells.
    std::vector<char> buffer(limit + 1);
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t count = ::read(file.get(), buffer.data() + total, buffer.size() - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.failure = SmallFileFailure::unreadable;
            return result;
        }
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    // With a limit of 10 the buffer holds 11 bytes: a 10-byte file stops at end of file with total
    // 10 and passes, while one that grew fills all 11 and is refused.
    if (total > limit) {
        result.failure = SmallFileFailure::tooLarge;
        return result;
    }
    result.bytes.assign(buffer.data(), total);
    return result;
}

CopyFailure copyContents(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return CopyFailure::reading;
        if (count == 0)
            return CopyFailure::none;
        for (ssize_t done = 0; done < count;) {
            // write() may take only part: if 40000 of 65536 bytes go out, the next round sends the
            // other 25536.
            const ssize_t written = ::write(to, buffer.data() + done, count - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return CopyFailure::writing;
            done += written;
        }
    }
}

} // namespace cw::update
