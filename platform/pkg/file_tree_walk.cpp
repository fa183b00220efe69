/*
 * Lists a folder tree into one flat vector and later reopens its files through the same chain of
 * folders. walkFileTree() puts the root at index 0 and recurses, appending a folder before its
 * contents and giving each child its parent's index. FileTreeOpener follows those parent indices
 * upward to find which folders to open, and keeps the current branch open so that neighbouring
 * files share descriptors.
 */
#include "platform/pkg/file_tree_walk.h"

#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace cw::pkg {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path, const std::string& what) {
    throwSystemError(error, what, path.string());
}

FileTreeEntry describe(int folderFd, const char* name, const std::filesystem::path& source,
                       std::string relative, std::uint32_t parent, const struct stat& st) {
    FileTreeEntry e;
    e.relativePath = std::move(relative);
    e.parent = parent;
    e.mode = st.st_mode;
    e.mtime = st.st_mtime;
    if (S_ISREG(st.st_mode)) {
        e.type = BomEntryType::file;
        e.size = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
        e.type = BomEntryType::directory;
    } else if (S_ISLNK(st.st_mode)) {
        e.type = BomEntryType::symlink;
        // readlinkat() cuts a long target without saying so, so only a result shorter than the
        // buffer is known to be complete. With st_size 5 the buffer has 6 bytes; if the link now
        // holds 9, the first call fills all 6, the buffer grows to 12 and the next call returns 9.
        // A reported size of 0 works the same way, starting from 1 byte.
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlinkat(folderFd, name, target.data(), target.size());
            if (n < 0)
                fail(errno, source, "cannot read the symbolic link");
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        e.linkTarget = std::move(target);
        // Taken from the target actually read, so size and text agree even if st_size did not.
        e.size = e.linkTarget.size();
    } else {
        fail(ENOTSUP, source, "not a file, folder or symbolic link");
    }
    return e;
}

// Drops the leading dot and appends the rest: root /tmp/p with "./a/b" gives /tmp/p/a/b.
std::filesystem::path sourceOf(const std::filesystem::path& root, std::string_view relative) {
    return relative == "." ? root
                           : std::filesystem::path(root.string() + std::string(relative.substr(1)));
}

ov::FileDescriptor openFolderAt(int folderFd, const char* name) {
    return ov::FileDescriptor(
        ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Lists the open folder whose entry is out[index].
void walk(const std::filesystem::path& root, ov::FileDescriptor folder, std::uint32_t index,
          std::vector<FileTreeEntry>& out) {
    // A copy, not a reference: the push_back() below can reallocate `out` while this path is still
    // needed.
    const std::string relative = out[index].relativePath;
    // On success the stream owns the descriptor, so `folder` has to give it up or it would be
    // closed twice. On failure `folder` still owns and closes it.
    DIR* dir = ::fdopendir(folder.get());
    if (!dir)
        fail(errno, sourceOf(root, relative), "cannot read the folder");
    (void)folder.release(); // closedir() closes it now
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    std::vector<std::string> names;
    // readdir() returns null both at the end and on an error; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name(d->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    if (errno != 0)
        fail(errno, sourceOf(root, relative), "cannot read the folder");
    std::sort(names.begin(), names.end());

    // Borrowed from the stream, which `closer` keeps open until this call returns, so one folder
    // stays open per level of recursion.
    const int folderFd = ::dirfd(dir);
    for (const std::string& name : names) {
        std::string childRelative = relative + "/" + name;
        const std::filesystem::path source = sourceOf(root, childRelative);
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            fail(errno, source, "cannot read its attributes");
        // The index the entry is about to get; the recursion passes it on as the parent of what
        // lies inside.
        const auto child = static_cast<std::uint32_t>(out.size());
        out.push_back(
            describe(folderFd, name.c_str(), source, std::move(childRelative), index, st));
        if (S_ISDIR(st.st_mode)) {
            ov::FileDescriptor childFolder = openFolderAt(folderFd, name.c_str());
            if (!childFolder.isOpen())
                fail(errno, source, "cannot read the folder");
            walk(root, std::move(childFolder), child, out);
        }
    }
}

ov::FileDescriptor openRoot(const std::filesystem::path& root) {
    ov::FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        fail(errno, root, errno == ENOTDIR ? "not a folder" : "cannot read the folder");
    return folder;
}

} // namespace

std::string_view FileTreeEntry::name() const {
    const std::size_t slash = relativePath.rfind('/');
    return slash == std::string::npos ? std::string_view(relativePath)
                                      : std::string_view(relativePath).substr(slash + 1);
}

std::filesystem::path FileTreeEntry::sourcePath(const std::filesystem::path& root) const {
    return sourceOf(root, relativePath);
}

std::vector<FileTreeEntry> walkFileTree(const std::filesystem::path& root) {
    ov::FileDescriptor folder = openRoot(root);
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        fail(errno, root, "cannot read the folder");
    std::vector<FileTreeEntry> out;
    // The root must be entry 0 and its own parent: folderFd() ends its climb at index 0.
    out.push_back(describe(folder.get(), ".", root, ".", 0, st));
    walk(root, std::move(folder), 0, out);
    return out;
}

// Keeps a reference to `entries`, so the vector must outlive the opener and stay unchanged.
FileTreeOpener::FileTreeOpener(std::filesystem::path root,
                               const std::vector<FileTreeEntry>& entries)
    : m_root(std::move(root)), m_entries(entries) {}

// The result still belongs to m_branch and may be closed by the next call. With "." (0), "./a" (1)
// and "./a/b" (2) open, a request for "./c" (5) collects 5, finds its parent 0 open, closes 1 and
// 2, and opens "c" inside 0.
int FileTreeOpener::folderFd(std::size_t index) {
    // The walk's order is depth first, so the folder is on the current branch or a child of one
    // on it: close what lies beside it, open what leads down to it.
    if (!m_branch.empty() && m_branch.back().index == index)
        return m_branch.back().fd.get();
    std::vector<std::size_t> path;
    for (std::size_t i = index;; i = m_entries[i].parent) {
        const auto open = std::find_if(m_branch.begin(), m_branch.end(),
                                       [i](const Folder& f) { return f.index == i; });
        if (open != m_branch.end()) {
            m_branch.erase(open + 1, m_branch.end());
            break;
        }
        path.push_back(i);
        // Nothing on the way up was open, as on the first call. The climb must stop here, since
        // the parent of 0 is 0 again.
        if (i == 0) {
            m_branch.clear();
            break;
        }
    }
    // `path` was gathered from the folder upward, so it is opened in reverse, each folder looked
    // up in the one before. If an open fails, m_branch still holds a valid shorter branch.
    for (auto i = path.rbegin(); i != path.rend(); ++i) {
        const FileTreeEntry& e = m_entries[*i];
        ov::FileDescriptor folder =
            *i == 0 ? openRoot(m_root)
                    : openFolderAt(m_branch.back().fd.get(), std::string(e.name()).c_str());
        if (!folder.isOpen())
            fail(errno, e.sourcePath(m_root), "cannot read the folder");
        m_branch.push_back({*i, std::move(folder)});
    }
    return m_branch.back().fd.get();
}

// The caller owns the returned descriptor, which stays valid when the branch moves on.
ov::FileDescriptor FileTreeOpener::open(std::size_t index) {
    const FileTreeEntry& e = m_entries[index];
    const int folder = folderFd(e.parent);
    ov::FileDescriptor file(
        ::openat(folder, std::string(e.name()).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen())
        throwSystemError(errno, "cannot open the file for reading", e.sourcePath(m_root).string());
    return file;
}

} // namespace cw::pkg
