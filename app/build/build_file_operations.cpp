#include "app/build/build_file_operations.h"

#include <cerrno>
#include <sys/stat.h>

namespace cw {

namespace fs = std::filesystem;

ov::OVError fileSystemError(const std::error_code& code, const fs::path& path) {
    int posixCode =
        code.category() == std::generic_category() || code.category() == std::system_category()
            ? code.value()
            : EIO;
    ov::OVError error(kPOSIXErrorDomain, posixCode, code.message(), path.string());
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
    if (itemExists(path)) {
        throw fileSystemError(std::make_error_code(std::errc::directory_not_empty), path);
    }
}

bool itemExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void copyItem(const fs::path& from, const fs::path& to) {
    std::error_code code;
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

void copyFile(const fs::path& from, const fs::path& to) {
    if (itemExists(to)) {
        throw fileSystemError(std::make_error_code(std::errc::file_exists), to);
    }
    std::error_code code;
    fs::copy_file(from, to, fs::copy_options::none, code);
    if (code) {
        throw fileSystemError(code, itemExists(from) ? to : from);
    }
}

void setPermissions(const fs::path& path, fs::perms permissions) {
    std::error_code code;
    fs::permissions(path, permissions, fs::perm_options::replace | fs::perm_options::nofollow,
                    code);
    if (code) {
        throw fileSystemError(code, path);
    }
}

} // namespace cw
