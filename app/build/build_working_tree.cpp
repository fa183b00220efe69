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

// Opens and locks the lock file of `tree` without waiting; none when there is none, it is no plain
// file of ours, or another build holds it.
ov::FileDescriptor lockIfFree(const fs::path& tree) {
    ov::FileDescriptor lock(::open((tree / kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.isOpen()) {
        return lock;
    }
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        lock.reset();
    }
    return lock;
}

ov::FileDescriptor makeLock(const fs::path& tree) {
    const fs::path newLock = tree / kNewLockName;
    ov::FileDescriptor lock(
        ::open(newLock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isOpen()) {
        throwErrno(errno, newLock);
    }
    if (::flock(lock.get(), LOCK_EX) != 0 ||
        ::rename(newLock.c_str(), (tree / kLockName).c_str()) != 0) {
        throwErrno(errno, newLock);
    }
    return lock;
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
        const ov::FileDescriptor lock = lockIfFree(tree);
        if (!lock.isOpen()) {
            continue;
        }
        try {
            removeItem(tree);
        } catch (const std::exception&) {
            // Left for a later build.
        }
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

BuildWorkingTree::BuildWorkingTree(fs::path path, ov::FileDescriptor lock)
    : m_path(std::move(path)), m_lock(std::move(lock)) {}

void BuildWorkingTree::remove() {
    try {
        removeItem(m_path);
    } catch (...) {
        m_lock.reset();
        throw;
    }
    m_lock.reset();
}

} // namespace cw
