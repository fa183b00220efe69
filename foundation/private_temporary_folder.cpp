/*
 * Creates a uniquely named working folder for one object and removes it with its contents on
 * destruction. The constructor first makes or checks a per-user parent, then creates the unique
 * folder inside it. A parent that fails a check throws before anything is put there.
 */
#include "foundation/private_temporary_folder.h"

#include "foundation/ov_error.h"
#include "foundation/standard_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ov {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(int code, const fs::path& path) {
    throw OVError(kPOSIXErrorDomain, code, std::strerror(code), path.string());
}

[[noreturn]] void refuseFolder(const fs::path& folder, const std::string& reason) {
    OVError error(kPOSIXErrorDomain, EACCES,
                  "The folder for this user's temporary files cannot be used.", folder.string());
    error.setFailureReason(folder.string() + " " + reason);
    error.setRecoverySuggestion("Remove it, or set TMPDIR to a folder that only you can write to.");
    throw error;
}

} // namespace

fs::path privateTemporaryParent(const fs::path& temporaryFolder) {
    return temporaryFolder / ("com.orvane.cratewright-" + std::to_string(::geteuid()));
}

void ensurePrivateFolder(const fs::path& folder) {
    // EEXIST is accepted because an earlier run may have made the folder; the checks below then
    // decide.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throwErrno(errno, folder);
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(folder.c_str(), &info) != 0) {
        throwErrno(errno, folder);
    }
    // A link, a file, or a folder someone else made (to read or swap our files) is not ours.
    if (!S_ISDIR(info.st_mode)) {
        refuseFolder(folder, "is not a folder.");
    }
    if (info.st_uid != ::geteuid()) {
        refuseFolder(folder, "belongs to another user.");
    }
    // 0077 masks the group and other bits: 0700 passes, 0750 leaves 0050 and is refused.
    if ((info.st_mode & 0077) != 0) {
        refuseFolder(folder, "can be entered by other users.");
    }
}

fs::path makeUniqueFolder(const fs::path& parent, std::string_view prefix) {
    const std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throwErrno(errno, pattern);
    }
    return fs::path(buffer.data());
}

PrivateTemporaryFolder::PrivateTemporaryFolder(std::string_view prefix) {
    const fs::path parent = privateTemporaryParent(temporaryFolder());
    ensurePrivateFolder(parent);
    m_path = makeUniqueFolder(parent, prefix);
}

PrivateTemporaryFolder::~PrivateTemporaryFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

} // namespace ov
