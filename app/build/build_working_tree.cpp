#include "app/build/build_working_tree.h"

#include "app/build/build_file_operations.h"
#include "foundation/private_temporary_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = ".lock";
// The lock file gets its final name only once it is locked, so that a sweeping build never finds
// the lock of a new tree free.
constexpr const char* kNewLockName = ".lock.new";

[[noreturn]] void throwErrno(int code, const fs::path& path) {
    throw fileSystemError(std::error_code(code, std::generic_category()), path);
}

// Opens and locks the lock file of `tree` without waiting; -1 when there is none, it is no plain
// file of ours, or another build holds it.
int lockIfFree(const fs::path& tree) {
    const int fd = ::open((tree / kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int makeLock(const fs::path& tree) {
    const fs::path newLock = tree / kNewLockName;
    const int fd =
        ::open(newLock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throwErrno(errno, newLock);
    }
    if (::flock(fd, LOCK_EX) != 0 || ::rename(newLock.c_str(), (tree / kLockName).c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        throwErrno(error, newLock);
    }
    return fd;
}

} // namespace

fs::path buildTreesFolder(const fs::path& temporaryFolder) {
    return ov::privateTemporaryParent(temporaryFolder);
}

void removeAbandonedBuildTrees(const fs::path& treesFolder) {
    std::error_code code;
    for (fs::directory_iterator entry(treesFolder, code), end; !code && entry != end;
         entry.increment(code)) {
        const fs::path tree = entry->path();
        struct stat info {};
        if (::lstat(tree.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        const int fd = lockIfFree(tree);
        if (fd < 0) {
            continue;
        }
        try {
            removeItem(tree);
        } catch (const std::exception&) {
            // Left for a later build.
        }
        ::close(fd);
    }
}

BuildWorkingTree BuildWorkingTree::make(const fs::path& temporaryFolder, std::string_view uid) {
    fs::path parent = buildTreesFolder(temporaryFolder);
    ov::ensurePrivateFolder(parent);
    removeAbandonedBuildTrees(parent);

    const fs::path tree = ov::makeUniqueFolder(parent, std::string(uid) + "-");
    try {
        return BuildWorkingTree(tree, makeLock(tree));
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(tree, ignored);
        throw;
    }
}

BuildWorkingTree::BuildWorkingTree(fs::path path, int lockFd)
    : m_path(std::move(path)), m_lockFd(lockFd) {}

BuildWorkingTree::BuildWorkingTree(BuildWorkingTree&& other) noexcept
    : m_path(std::move(other.m_path)), m_lockFd(std::exchange(other.m_lockFd, -1)) {}

BuildWorkingTree& BuildWorkingTree::operator=(BuildWorkingTree&& other) noexcept {
    if (this != &other) {
        releaseLock();
        m_path = std::move(other.m_path);
        m_lockFd = std::exchange(other.m_lockFd, -1);
    }
    return *this;
}

BuildWorkingTree::~BuildWorkingTree() {
    releaseLock();
}

void BuildWorkingTree::releaseLock() {
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void BuildWorkingTree::remove() {
    try {
        removeItem(m_path);
    } catch (...) {
        releaseLock();
        throw;
    }
    releaseLock();
}

} // namespace cw
