/*
 * Creates, removes, copies and stages items, and turns a refusal by the file system into an
 * ov::OVError that names the path. Staging is the longest path: stageItem() checks the two ends,
 * then stageTree() walks the source, makes folders and symbolic links itself and gives regular
 * files to stageFile(). That one tries a hard link and falls back to copyContents(), which tries a
 * copy inside the kernel before it reads and writes through a buffer. Modes and times are set
 * after the contents, since writing a file or adding to a folder would change its time again.
 */
#include "app/build/build_file_operations.h"

#include "foundation/file_descriptor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

ov::OVError fileSystemError(const std::error_code& code, const fs::path& path) {
    // Only values of these two categories are taken as errno numbers. A code from another category
    // becomes EIO, while its message text is kept.
    int posixCode =
        code.category() == std::generic_category() || code.category() == std::system_category()
            ? code.value()
            : EIO;
    ov::OVError error(ov::kPOSIXErrorDomain, posixCode, code.message(), path.string());
    return error;
}

void createFolder(const fs::path& path) {
    std::error_code code;
    fs::create_directories(path, code);
    if (code) {
        throw fileSystemError(code, path);
    }
}

void removeItem(const fs::path& path) {
    std::error_code code;
    fs::remove_all(path, code);
    if (code) {
        throw fileSystemError(code, path);
    }
    // Removing a path where nothing exists is no error. An item that is still there after a
    // removal without an error is reported as a folder that is not empty.
    if (itemExists(path)) {
        throw fileSystemError(std::make_error_code(std::errc::directory_not_empty), path);
    }
}

bool itemExists(const fs::path& path) {
    // A failure of lstat for whatever reason gives false, so false means "not seen" and not
    // strictly "absent".
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void copyItem(const fs::path& from, const fs::path& to) {
    std::error_code code;
    // The link itself is examined, so a dangling link can be copied too. If the item is missing
    // but no code was set, ENOENT stands in for it.
    fs::file_status status = fs::symlink_status(from, code);
    if (code || !fs::exists(status)) {
        throw fileSystemError(
            code ? code : std::make_error_code(std::errc::no_such_file_or_directory), from);
    }
    if (itemExists(to)) {
        throw fileSystemError(std::make_error_code(std::errc::file_exists), to);
    }
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    if (code) {
        throw fileSystemError(code, to);
    }
}

namespace {

[[noreturn]] void throwErrno(int code, const fs::path& path) {
    throw fileSystemError(std::error_code(code, std::generic_category()), path);
}

// Sets the item's access and modification times to the source's, not following a link.
void keepTimes(const fs::path& to, const struct stat& source) {
    // utimensat() expects the access time first and the modification time second.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throwErrno(errno, to);
    }
}

void copyContents(int in, int out, const fs::path& from, const fs::path& to) {
    // Once the kernel copy is refused as unsupported, the loop stays with the buffer. Both ways
    // move the descriptors' own offsets, so the fallback carries on where the kernel copy stopped.
    bool kernelCopy = true;
    std::string buffer;
    for (;;) {
        if (kernelCopy) {
            // Asks for up to 1 GiB a call. A positive count may be less than the whole file, so
            // the loop repeats until 0 marks its end.
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
            if (copied > 0) {
                continue;
            }
            if (copied == 0) {
                return;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                throwErrno(errno, to);
            }
            kernelCopy = false;
            // The 1 MiB buffer is allocated only when the fallback is needed.
            buffer.resize(1u << 20);
        }
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) {
            return;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, from);
        }
        std::string_view left(buffer.data(), static_cast<std::size_t>(got));
        while (!left.empty()) {
            const ssize_t written = ::write(out, left.data(), left.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwErrno(errno, to);
            }
            left.remove_prefix(static_cast<std::size_t>(written));
        }
    }
}

void stageFile(const fs::path& from, const fs::path& to, const struct stat& info) {
    // A hard link shares the source's inode, mode and times included, so nothing more is set on
    // this path.
    if (::link(from.c_str(), to.c_str()) == 0) {
        return;
    }
    // Another file system, a file the kernel will not let us link (not ours), too many links:
    // copy it instead.
    if (errno != EXDEV && errno != EPERM && errno != EACCES && errno != EMLINK &&
        errno != ENOTSUP && errno != EOPNOTSUPP) {
        throwErrno(errno, to);
    }
    // O_NONBLOCK and the check after it: what was a regular file when the tree was walked may be
    // a FIFO or device by now.
    ov::FileDescriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    // fstat() examines the file that is now open instead of looking up the path again, so the file
    // checked is the file copied.
    if (in.get() < 0 || ::fstat(in.get(), &opened) != 0) {
        throwErrno(errno, from);
    }
    if (!S_ISREG(opened.st_mode)) {
        throwErrno(EINVAL, from);
    }
    // O_EXCL makes the call fail if the name has been taken, and 0600 keeps the copy to its owner
    // until the final mode is set.
    ov::FileDescriptor out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        throwErrno(errno, to);
    }
    copyContents(in.get(), out.get(), from, to);
    // Mode and times come from the walk's lstat, not from `opened`. The mask 07777 keeps the
    // permission, set-ID and sticky bits and drops the file type.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(out.get(), info.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0) {
        throwErrno(errno, to);
    }
}

void stageTree(const fs::path& from, const fs::path& to, const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        stageFile(from, to, info);
    } else if (S_ISLNK(info.st_mode)) {
        // readlink() adds no terminator and returns the length. For the target "lib/a" the size is
        // 5, the buffer 6, and the text is cut back to 5.
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0) {
            throwErrno(errno, from);
        }
        target.resize(static_cast<std::size_t>(length));
        if (::symlink(target.c_str(), to.c_str()) != 0) {
            throwErrno(errno, to);
        }
        keepTimes(to, info);
    } else if (S_ISDIR(info.st_mode)) {
        // Starts with full access for the owner so that children can be added whatever the
        // source's mode is. A source folder of mode 0555 ends up as 0755 once the owner's bits are
        // added below.
        if (::mkdir(to.c_str(), 0700) != 0) {
            throwErrno(errno, to);
        }
        // The names are collected and the folder is closed before the recursion, so a deep tree
        // does not hold one open descriptor per level.
        std::vector<std::string> names;
        {
            DIR* folder = ::opendir(from.c_str());
            if (folder == nullptr) {
                throwErrno(errno, from);
            }
            // readdir() returns null both at the end and on failure, and only errno tells them
            // apart. It is cleared first and saved before closedir() can change it.
            errno = 0;
            while (const dirent* entry = ::readdir(folder)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") {
                    names.emplace_back(name);
                }
            }
            const int readError = errno;
            ::closedir(folder);
            if (readError != 0) {
                throwErrno(readError, from);
            }
        }
        for (const std::string& name : names) {
            struct stat child {};
            if (::lstat((from / name).c_str(), &child) != 0) {
                throwErrno(errno, from / name);
            }
            stageTree(from / name, to / name, child);
        }
        // Last: adding the children changed the folder's time, and its mode may forbid them.
        // The owner keeps full access, or the working tree could not be removed afterwards.
        if (::chmod(to.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
            throwErrno(errno, to);
        }
        keepTimes(to, info);
    } else {
        throwErrno(ENOTSUP, from);
    }
}

} // namespace

void stageItem(const fs::path& from, const fs::path& to) {
    // Taken without following a link, so a link given as the source is staged as a link. The
    // result is passed down to save a second lookup.
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) {
        throwErrno(errno, from);
    }
    if (itemExists(to)) {
        throw fileSystemError(std::make_error_code(std::errc::file_exists), to);
    }
    stageTree(from, to, info);
}

void copyFile(const fs::path& from, const fs::path& to) {
    if (itemExists(to)) {
        throw fileSystemError(std::make_error_code(std::errc::file_exists), to);
    }
    std::error_code code;
    fs::copy_file(from, to, fs::copy_options::none, code);
    if (code) {
        // One code covers two paths: the source is named when nothing is there, otherwise the
        // destination.
        throw fileSystemError(code, itemExists(from) ? to : from);
    }
}

void setPermissions(const fs::path& path, fs::perms permissions) {
    std::error_code code;
    // With `replace`, bits that are not in `permissions` are cleared.
    fs::permissions(path, permissions, fs::perm_options::replace | fs::perm_options::nofollow,
                    code);
    if (code) {
        throw fileSystemError(code, path);
    }
}

} // namespace cw
