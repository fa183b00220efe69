#include "app/build/build_working_tree.h"

#include "app/build/build_file_operations.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(int code, const fs::path& path) {
    throw fileSystemError(std::error_code(code, std::generic_category()), path);
}

void ensurePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throwErrno(errno, folder);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        throwErrno(errno, folder);
    }
    // A link, a file, or a folder someone else made (to read or swap our files) is not ours.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        throwErrno(EPERM, folder);
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throwErrno(errno, folder);
    }
}

} // namespace

fs::path buildTreesFolder(const fs::path& temporaryFolder) {
    return temporaryFolder / "com.orvane.cratewright";
}

fs::path makeBuildWorkingTree(const fs::path& temporaryFolder, std::string_view uid) {
    fs::path parent = buildTreesFolder(temporaryFolder);
    ensurePrivateFolder(parent);

    std::string pattern = (parent / (std::string(uid) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throwErrno(errno, pattern);
    }
    return fs::path(buffer.data());
}

} // namespace cw
