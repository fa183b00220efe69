#include "platform/pkg/file_tree_walk.h"

#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::pkg {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path, const std::string& what) {
    throwSystemError(error, what, path.string());
}

FileTreeEntry describe(const std::filesystem::path& source, std::string relative,
                       const struct stat& st) {
    FileTreeEntry e;
    e.relativePath = std::move(relative);
    e.mode = st.st_mode;
    e.mtime = st.st_mtime;
    if (S_ISREG(st.st_mode)) {
        e.type = BomEntryType::file;
        e.size = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
        e.type = BomEntryType::directory;
    } else if (S_ISLNK(st.st_mode)) {
        e.type = BomEntryType::symlink;
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
            if (n < 0)
                fail(errno, source, "cannot read the symbolic link");
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        e.linkTarget = std::move(target);
        e.size = e.linkTarget.size();
    } else {
        fail(ENOTSUP, source, "not a file, folder or symbolic link");
    }
    return e;
}

void walk(const std::filesystem::path& folder, const std::string& relative,
          std::vector<FileTreeEntry>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        fail(errno, folder, "cannot read the folder");
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name(d->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        fail(readError, folder, "cannot read the folder");
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::filesystem::path source = folder / name;
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0)
            fail(errno, source, "cannot read its attributes");
        std::string childRelative = relative + "/" + name;
        out.push_back(describe(source, childRelative, st));
        if (S_ISDIR(st.st_mode))
            walk(source, childRelative, out);
    }
}

} // namespace

std::filesystem::path FileTreeEntry::sourcePath(const std::filesystem::path& root) const {
    if (relativePath == ".")
        return root;
    return root.string() + relativePath.substr(1);
}

std::vector<FileTreeEntry> walkFileTree(const std::filesystem::path& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0)
        fail(errno, root, "cannot read the folder");
    if (!S_ISDIR(st.st_mode))
        fail(ENOTDIR, root, "not a folder");
    std::vector<FileTreeEntry> out;
    out.push_back(describe(root, ".", st));
    walk(root, ".", out);
    return out;
}

} // namespace cw::pkg
