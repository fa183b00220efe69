/*
 * Unpacks a xar archive into an existing folder, or into a new one that appears only when
 * complete. Each entry path is split into names, checked, and walked one folder at a time through
 * directory descriptors that refuse symlinks. Files are written under a temporary name and renamed
 * into place. What was made is recorded as it goes, so a failure removes it again, and folder
 * permissions wait until the entries are done. For a new folder the same extraction runs in a
 * hidden staging folder beside the destination, which is then renamed.
 */
#include "platform/pkg/xar_extractor.h"

#include "foundation/file_descriptor.h"
#include "platform/pkg/output_file.h"
#include "platform/pkg/pkg_error.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::pkg {

namespace {

// Accepts a name that stays inside its parent folder when given to a system call. A NUL is refused
// because c_str() would end there and a shorter name would be used.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Keeps empty parts, so that the name check sees them: "/etc" gives "" and "etc", "a//b" gives
// "a", "" and "b". The result has at least one element even for an empty path, which extractEntry
// relies on when it takes the last one.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        names.push_back(path.substr(start, slash == std::string::npos ? path.npos : slash - start));
        if (slash == std::string::npos)
            return names;
        start = slash + 1;
    }
}

// An empty list selects everything. Otherwise a name selects itself and what lies below it: "Foo"
// matches "Foo" and "Foo/bar" but not "Foobar", because the character after the prefix must be a
// slash. A name given as "Foo/" therefore matches nothing under Foo.
bool isSelected(const std::string& path, const std::vector<std::string>& names) {
    if (names.empty())
        return true;
    for (const std::string& name : names)
        if (path == name || (path.size() > name.size() && path.compare(0, name.size(), name) == 0 &&
                             path[name.size()] == '/'))
            return true;
    return false;
}

// One extraction run and its undo record. It keeps a reference to the reader, which must outlive
// it.
class Extraction {
public:
    Extraction(const XarReader& reader, const std::filesystem::path& destination)
        : m_reader(reader), m_destination(destination) {
        // Later calls work relative to this descriptor, so they stay in the folder opened here
        // even if the destination path is renamed meanwhile.
        m_root =
            ov::FileDescriptor(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (m_root.get() < 0)
            throwSystemError(errno, "cannot open the destination folder", destination.string());
    }

    void run(const XarExtractOptions& options) {
        // One flag per requested name, so that overlapping names are each marked: with "A" and
        // "A/b", the entry "A/b" satisfies both.
        std::vector<bool> matched(options.names.size(), false);
        try {
            for (const XarEntry& entry : m_reader.entries()) {
                if (!isSelected(entry.path, options.names))
                    continue;
                for (std::size_t i = 0; i < options.names.size(); ++i)
                    if (isSelected(entry.path, {options.names[i]}))
                        matched[i] = true;
                extractEntry(entry);
            }
            // A missing name is known only after the last entry has been seen, so this throw also
            // undoes the entries already extracted for the other names.
            for (std::size_t i = 0; i < options.names.size(); ++i)
                if (!matched[i])
                    throw PkgError(PkgErrorCode::invalidArgument, "not found in the archive",
                                   options.names[i]);
        } catch (...) {
            // Runs while new folders still have their working mode 0700, so their contents can be
            // removed.
            rollBack();
            throw;
        }
        // Folder permissions last: a read-only folder must still receive its contents.
        for (auto it = m_folderModes.rbegin(); it != m_folderModes.rend(); ++it)
            ::fchmodat(m_root.get(), it->first.c_str(), it->second, AT_SYMLINK_NOFOLLOW);
    }

private:
    std::string subjectOf(const XarEntry& entry) const {
        return m_reader.source().name() + ": " + entry.path;
    }

    // Opens (making when missing) the folder holding `names[0..count)`.
    ov::FileDescriptor openParent(const std::vector<std::string>& names, std::size_t count,
                                  const XarEntry& entry) {
        // A duplicate, because the loop replaces and closes its current descriptor while m_root
        // must stay open. With a count of 0, for a top-level entry, the duplicate itself is
        // returned.
        ov::FileDescriptor current(::dup(m_root.get()));
        std::string relative;
        for (std::size_t i = 0; i < count; ++i) {
            relative += (relative.empty() ? "" : "/") + names[i];
            // Folders made on the way get 0755. If only "A/b" is selected, A keeps that mode, and
            // a directory entry for A that came after its contents would find the folder existing
            // and not change it.
            current = openFolder(current.get(), names[i], relative, 0755, entry);
        }
        return current;
    }

    ov::FileDescriptor openFolder(int parent, const std::string& name, const std::string& relative,
                                  unsigned mode, const XarEntry& entry) {
        // The name is a single component, so O_NOFOLLOW covers the whole step. If an earlier entry
        // made "link" a symlink, extracting "link/x" fails here instead of writing to wherever it
        // points.
        int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // Made with 0700 so it can be filled even if its final mode is read-only, such as
            // 0555.
            if (::mkdirat(parent, name.c_str(), 0700) != 0)
                throwSystemError(errno, "cannot create folder", subjectOf(entry));
            // Recorded before the folder is reopened, so that it is rolled back even if the
            // reopening fails. Folders that already existed are not recorded and so survive a
            // rollback.
            m_created.push_back({relative, true});
            m_folderModes.emplace_back(relative, static_cast<mode_t>(mode));
            fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno == ELOOP || errno == ENOTDIR)
                throw PkgError(PkgErrorCode::unsafeEntry,
                               "refusing to extract through a symlink or into a file",
                               subjectOf(entry));
            throwSystemError(errno, "cannot open folder", subjectOf(entry));
        }
        return ov::FileDescriptor(fd);
    }

    void extractEntry(const XarEntry& entry) {
        // The names are checked before the parent is opened, so a refused path creates no folders.
        const std::vector<std::string> names = splitPath(entry.path);
        for (const std::string& name : names)
            if (!isPlainName(name))
                throw PkgError(PkgErrorCode::unsafeEntry,
                               "refusing an entry name that is empty, \".\", \"..\" or absolute",
                               subjectOf(entry));
        ov::FileDescriptor parent = openParent(names, names.size() - 1, entry);
        const std::string& name = names.back();
        switch (entry.type) {
        case XarEntryType::directory: {
            // An existing folder is entered as it is; a new one gets the archive's mode at the end.
            openFolder(parent.get(), name, entry.path, entry.mode.value_or(0755) & 0777, entry);
            break;
        }
        case XarEntryType::symlink:
            if (entry.linkTarget.empty())
                throw PkgError(PkgErrorCode::corruptArchive, "symlink without a target",
                               subjectOf(entry));
            // The target is stored as the archive gives it, even if absolute or with "..". Later
            // entries cannot pass through the link, since openFolder does not follow symlinks.
            if (::symlinkat(entry.linkTarget.c_str(), parent.get(), name.c_str()) != 0) {
                if (errno == EEXIST)
                    throw PkgError(PkgErrorCode::alreadyExists, "already exists", subjectOf(entry));
                throwSystemError(errno, "cannot create symlink", subjectOf(entry));
            }
            m_created.push_back({entry.path, false});
            break;
        case XarEntryType::file:
            extractFile(entry, parent.get(), name);
            break;
        default:
            throw PkgError(PkgErrorCode::unsupported,
                           "cannot extract an entry of type \"" + entry.typeName + "\"",
                           subjectOf(entry));
        }
    }

    void extractFile(const XarEntry& entry, int parent, const std::string& name) {
        // An early check that saves unpacking data that could not be placed; the rename below
        // decides finally. Not following links makes a dangling symlink count as existing.
        if (::faccessat(parent, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            throw PkgError(PkgErrorCode::alreadyExists, "already exists", subjectOf(entry));
        // A temporary name first, so a file that fails its checksum never appears.
        std::string temporary;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            // For "Payload" in process 4321 the first name is ".Payload.part4321-0". Cutting the
            // name to 200 bytes leaves room for the additions within the usual 255-byte limit, and
            // the counter changes the name on each attempt.
            temporary = "." + name.substr(0, 200) + ".part" + std::to_string(::getpid()) + "-" +
                        std::to_string(m_counter++);
            // O_EXCL never opens an existing file; a name already taken gives EEXIST and the loop
            // tries the next one.
            fd = ::openat(parent, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                throwSystemError(errno, "cannot create file", subjectOf(entry));
        }
        if (fd < 0)
            throwSystemError(EEXIST, "cannot create file", subjectOf(entry));
        ov::FileDescriptor file(fd);
        try {
            m_reader.extract(entry, [&](std::string_view bytes) {
                writeAllToDescriptor(file.get(), bytes, subjectOf(entry));
            });
            const unsigned mode = entry.mode.value_or(0644) & 0777;
            // Set on the open descriptor before the rename, so the file has its final mode when it
            // appears, and the umask does not affect it.
            if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0)
                throwSystemError(errno, "cannot set permissions", subjectOf(entry));
            // Fails with EEXIST instead of overwriting something that took the name since the
            // check at the start.
            if (::renameat2(parent, temporary.c_str(), parent, name.c_str(), RENAME_NOREPLACE) !=
                0) {
                if (errno == EEXIST)
                    throw PkgError(PkgErrorCode::alreadyExists, "already exists", subjectOf(entry));
                throwSystemError(errno, "cannot name the extracted file", subjectOf(entry));
            }
        } catch (...) {
            ::unlinkat(parent, temporary.c_str(), 0);
            throw;
        }
        // Recorded only once it has its final name; until then the handler above removes the
        // temporary one.
        m_created.push_back({entry.path, false});
    }

    // Goes backwards so that contents are removed before their folder, as AT_REMOVEDIR works only
    // on an empty one. Failures are ignored, so the error that started the rollback is the one
    // reported.
    void rollBack() {
        for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
            ::unlinkat(m_root.get(), it->path.c_str(), it->isFolder ? AT_REMOVEDIR : 0);
    }

    struct Created {
        std::string path;
        bool isFolder;
    };

    const XarReader& m_reader;
    std::filesystem::path m_destination;
    ov::FileDescriptor m_root;
    std::vector<Created> m_created;
    // Modes wanted for new folders, parents before children. They are applied in reverse, because
    // a parent that lost its search permission would block the paths below it.
    std::vector<std::pair<std::string, mode_t>> m_folderModes;
    unsigned m_counter = 0;
};

} // namespace

void extractXar(const XarReader& reader, const std::filesystem::path& destination,
                const XarExtractOptions& options) {
    Extraction(reader, destination).run(options);
}

// Makes the destination appear whole or not at all. Any failure after the staging folder is made
// removes that folder and passes the error on.
void extractXarToNewFolder(const XarReader& reader, const std::filesystem::path& destination) {
    struct stat info {};
    // lstat does not follow links, so a dangling symlink at the destination also counts as
    // existing.
    if (::lstat(destination.c_str(), &info) == 0)
        throw PkgError(PkgErrorCode::alreadyExists, "already exists", destination.string());
    // Staging stays in the destination's own parent because a rename cannot cross file systems. A
    // bare name such as "out" has no parent path, so "." is used.
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    // "/tmp/pkg" gives "/tmp/.pkg.XXXXXX". mkdtemp overwrites the six X characters in place, so
    // the string must be writable and is read as the staging path only afterwards.
    std::string pattern = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throwSystemError(errno, "cannot create a folder beside it", destination.string());
    const std::filesystem::path staging = pattern;
    try {
        extractXar(reader, staging);
        // mkdtemp creates the folder with 0700, which would otherwise remain the mode of the
        // finished destination.
        if (::chmod(staging.c_str(), 0755) != 0)
            throwSystemError(errno, "cannot set permissions", destination.string());
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw PkgError(PkgErrorCode::alreadyExists, "already exists", destination.string());
            throwSystemError(errno, "cannot put the folder in place", destination.string());
        }
    } catch (...) {
        // The overload with an error code does not throw, so a failed cleanup cannot replace the
        // exception being passed on.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
}

} // namespace cw::pkg
