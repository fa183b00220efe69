/*
 * Unpacks a zip or tar archive through libarchive into an open folder, working relative to
 * descriptors so that no path is ever resolved as a whole. Both public calls set up a Reader,
 * register the format, open the archive and hand it to one shared loop. For each entry that loop
 * checks the path, opens the parent folder step by step and makes the item there. It also keeps a
 * map of the links made so far, which has to match the folder at each step, because link targets
 * are judged from the map and not from the disk.
 */
#include "update/unpack/archive_unpacker.h"

#include "update/unpack/folder_descriptor.h"
#include "update/unpack/libarchive_functions.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::update {

namespace {

constexpr std::size_t kChunkSize = 65536;
// More components than any real bundle path; bounds the descriptors one entry holds.
constexpr std::size_t kMaximumComponents = 256;
// Links followed while resolving one link's target, as the kernel allows.
constexpr int kMaximumLinkHops = 40;

using Components = std::vector<std::string>;

// Makes the key of the link map. Since entry components hold no "." or empty parts, "./a//b" and
// "a/b" both give "a/b" and count as one item.
std::string joined(const Components& components) {
    std::string text;
    for (const std::string& component : components) {
        if (!text.empty())
            text += '/';
        text += component;
    }
    return text;
}

// The entry path as components, without "." and empty ones; none when it is absolute or climbs.
std::optional<Components> entryComponents(const std::string& path) {
    // An empty path is refused here, while "./" passes and gives an empty list, so callers must
    // test for that before using front() or back().
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    Components components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        if (component == "..")
            return std::nullopt;
        if (!component.empty() && component != ".")
            components.push_back(component);
        start = end + 1;
    }
    if (components.size() > kMaximumComponents)
        return std::nullopt;
    return components;
}

// Keeps "." and ".." as they stand, unlike entryComponents: "../x" gives "..", "x". A ".." can
// only be applied once the links before it are resolved, which linkStaysInside does.
Components splitTarget(const std::string& target) {
    Components components;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        components.push_back(target.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Whether the link at `link` leads somewhere inside the folder, resolving every component through
// the archive's links (`links`, keyed by joined path), as the kernel would.
bool linkStaysInside(const Components& link, const std::map<std::string, std::string>& links) {
    // The link must already be in the map and its path must not be empty. For d/up -> ".." and x
    // -> "d/up/..", checking x goes to d, then d/up, which is a link; its ".." leads back to the
    // top, and the remaining ".." finds the position empty, so x is refused although d/up alone is
    // accepted.
    const auto start = links.find(joined(link));
    if (start == links.end() || start->second.empty() || start->second.front() == '/')
        return false;
    Components position(link.begin(), link.end() - 1);
    const Components first = splitTarget(start->second);
    std::deque<std::string> pending(first.begin(), first.end());
    int hops = 0;
    while (!pending.empty()) {
        const std::string component = pending.front();
        pending.pop_front();
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (position.empty())
                return false;
            position.pop_back();
            continue;
        }
        position.push_back(component);
        // A component not in the map counts as a plain item, whether or not it has been unpacked
        // yet, so the answer can change as links are added.
        const auto found = links.find(joined(position));
        if (found == links.end())
            continue;
        // The link being checked is not counted, so 40 further links pass and the 41st is refused.
        // This is also what ends a circle such as a -> b, b -> a.
        if (++hops > kMaximumLinkHops || found->second.empty() || found->second.front() == '/')
            return false;
        // A target is relative to the folder that holds the link, so the link's own name goes
        // first. Its components are then put before the pending ones, which continue from wherever
        // the link leads.
        position.pop_back();
        const Components inner = splitTarget(found->second);
        pending.insert(pending.begin(), inner.begin(), inner.end());
    }
    return true;
}

// Carries the function pointer because libarchive is loaded at run time and there is no linked
// symbol to name.
struct ReaderCloser {
    decltype(&::archive_read_free) readFree;
    void operator()(struct archive* archive) const { readFree(archive); }
};

} // namespace

std::optional<ArchiveFormat> archiveFormatOf(std::string_view fileName) {
    std::string name(fileName);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char outside ASCII may have.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.ends_with(".zip"))
        return ArchiveFormat::zip;
    for (const char* suffix : {".tgz", ".tar.gz", ".tbz", ".tar.bz", ".tar"}) {
        if (name.ends_with(suffix))
            return ArchiveFormat::tar;
    }
    return std::nullopt;
}

namespace {

// The libarchive member must stay ahead of the archive member, whose initialiser uses it. The
// callbacks get a pointer to this object, so it has to outlive every read.
struct Reader {
    // Loads libarchive on the first unpacking; the callbacks below reach it from here, since
    // nothing may throw through libarchive.
    const LibArchiveFunctions& libarchive = libArchive();
    std::unique_ptr<struct archive, ReaderCloser> archive{libarchive.archive_read_new(),
                                                          {libarchive.archive_read_free}};
    int fd = -1;
    std::vector<char> buffer = std::vector<char>(kChunkSize);
};

// Hands libarchive the reader's own buffer, which the next call overwrites. A count of 0 tells
// libarchive that the file has ended; an interrupted read is tried again.
la_ssize_t readChunk(struct archive* archive, void* user, const void** block) {
    auto* reader = static_cast<Reader*>(user);
    ssize_t count;
    do {
        count = ::read(reader->fd, reader->buffer.data(), reader->buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        reader->libarchive.archive_set_error(archive, errno, "Reading the archive failed");
        return -1;
    }
    *block = reader->buffer.data();
    return count;
}

// Answers the new absolute position, as libarchive expects, or ARCHIVE_FATAL when lseek fails.
la_int64_t seekTo(struct archive*, void* user, la_int64_t offset, int whence) {
    auto* reader = static_cast<Reader*>(user);
    const off_t position = ::lseek(reader->fd, static_cast<off_t>(offset), whence);
    return position < 0 ? ARCHIVE_FATAL : static_cast<la_int64_t>(position);
}

void supportFormat(const LibArchiveFunctions& libarchive, struct archive* archive,
                   ArchiveFormat format) {
    if (format == ArchiveFormat::zip) {
        // The central directory holds the modes and links; the entries' own headers do not.
        libarchive.archive_read_support_format_zip_seekable(archive);
    } else {
        // libarchive detects the compression from the data, so with both filters registered the
        // one tar format covers plain, gzip and bzip2 files.
        libarchive.archive_read_support_format_tar(archive);
        libarchive.archive_read_support_filter_gzip(archive);
        libarchive.archive_read_support_filter_bzip2(archive);
    }
}

[[noreturn]] void failUnreadable(const LibArchiveFunctions& libarchive, struct archive* archive) {
    // The text belongs to the archive, which is freed while the exception unwinds, so it is copied
    // into a string before the throw.
    const char* text = libarchive.archive_error_string(archive);
    const std::string reason = text ? text : "unknown error";
    throw UnpackError(UnpackError::Kind::unreadable, reason,
                      "An error occurred while reading from the archive " + reason + ".");
}

[[noreturn]] void failEntry(UnpackError::Kind kind, const std::string& path) {
    std::string message;
    switch (kind) {
    case UnpackError::Kind::outside:
        message = "The archive holds an item outside its folder: ";
        break;
    case UnpackError::Kind::linkOutside:
        message = "The archive holds a link that points outside its folder: ";
        break;
    case UnpackError::Kind::notAllowed:
        message = "The archive holds an item that is not a file, folder or link: ";
        break;
    case UnpackError::Kind::reserved:
        message = "The archive holds an item named like the archive itself: ";
        break;
    default:
        message = "The item could not be unpacked (" + std::string(std::strerror(errno)) + "): ";
        break;
    }
    throw UnpackError(kind, path, message + path);
}

// The folder that holds the entry's last component, made where missing; every folder on the way
// is opened without following links.
Descriptor openParent(int root, const Components& components, const std::string& path) {
    // Works on a duplicate, so that replacing it on the way down leaves the caller's root
    // descriptor open.
    Descriptor current(::dup(root));
    if (!current.isOpen())
        failEntry(UnpackError::Kind::unwritable, path);
    // Stops before the last component: for a/b/c it opens a, then b inside it, and answers b. With
    // a single component it answers the root itself.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        int next = openFolderAt(current.get(), components[i]);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is no failure, as the folder may have appeared since the open; the second
            // open decides whether what is there is usable.
            if (::mkdirat(current.get(), components[i].c_str(), 0755) != 0 && errno != EEXIST)
                failEntry(UnpackError::Kind::unwritable, path);
            next = openFolderAt(current.get(), components[i]);
        }
        if (next < 0) {
            // These two errors mean that a link or a file stands where a folder is needed, so the
            // path counts as outside.
            if (errno == ELOOP || errno == ENOTDIR)
                failEntry(UnpackError::Kind::outside, path);
            failEntry(UnpackError::Kind::unwritable, path);
        }
        current = Descriptor(next);
    }
    return current;
}

// Makes room for a new non-folder item: an earlier file or link of that name goes; a folder stays
// and refuses the entry.
void clearName(int folder, const std::string& name, const std::string& path) {
    // Looks at the name itself and not at what a link there points to, so an earlier link is
    // removed and its target stays untouched.
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(status.st_mode) || ::unlinkat(folder, name.c_str(), 0) != 0)
        failEntry(UnpackError::Kind::unwritable, path);
}

void writeAll(int fd, const char* data, std::size_t size, la_int64_t offset,
              const std::string& path) {
    std::size_t done = 0;
    // pwrite may take fewer bytes than asked, so it goes on from where it stopped. Writing at the
    // block's own offset leaves any gap before it as a hole.
    while (done < size) {
        const ssize_t written = ::pwrite(fd, data + done, size - done,
                                         static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            failEntry(UnpackError::Kind::unwritable, path);
        done += static_cast<std::size_t>(written);
    }
}

} // namespace

ArchiveUnpacker::ArchiveUnpacker(int destination, UnpackOptions options)
    : m_destination(destination), m_options(std::move(options)) {}

void ArchiveUnpacker::unpackFile(int archive, ArchiveFormat format) {
    Reader reader;
    reader.fd = archive;
    if (!reader.archive)
        throw UnpackError(UnpackError::Kind::unreadable, "", "The archive reader could not start.");
    // The formats and filters must be registered before the open call, which already picks the
    // filter for the data.
    supportFormat(reader.libarchive, reader.archive.get(), format);
    reader.libarchive.archive_read_set_read_callback(reader.archive.get(), readChunk);
    reader.libarchive.archive_read_set_seek_callback(reader.archive.get(), seekTo);
    reader.libarchive.archive_read_set_callback_data(reader.archive.get(), &reader);
    if (reader.libarchive.archive_read_open1(reader.archive.get()) != ARCHIVE_OK)
        failUnreadable(reader.libarchive, reader.archive.get());
    unpack(reader.archive.get());
}

void ArchiveUnpacker::unpackMemory(const void* data, std::size_t size, ArchiveFormat format) {
    Reader reader;
    if (!reader.archive)
        throw UnpackError(UnpackError::Kind::unreadable, "", "The archive reader could not start.");
    supportFormat(reader.libarchive, reader.archive.get(), format);
    if (reader.libarchive.archive_read_open_memory(reader.archive.get(), data, size) != ARCHIVE_OK)
        failUnreadable(reader.libarchive, reader.archive.get());
    unpack(reader.archive.get());
}

void ArchiveUnpacker::unpack(struct archive* archive) {
    const LibArchiveFunctions& libarchive = libArchive();
    // Holds the links now in the folder. A file or hard link that replaces a link must erase its
    // key, or later checks would follow a link that is gone.
    std::map<std::string, std::string> links;
    // Every link in the order made; a path may be here twice, or have been replaced since, which
    // the final check allows for.
    std::vector<Components> linkPaths;
    const auto stopIfAsked = [&] {
        if (m_options.shouldStop && m_options.shouldStop())
            throw UnpackError(UnpackError::Kind::stopped, "", "The unpacking was stopped.");
    };
    for (;;) {
        stopIfAsked();
        struct archive_entry* entry = nullptr;
        const int status = libarchive.archive_read_next_header(archive, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings pass, since ARCHIVE_WARN is itself negative; only the lower codes, failed and
        // fatal, end the unpacking.
        if (status < ARCHIVE_WARN)
            failUnreadable(libarchive, archive);
        const char* name = libarchive.archive_entry_pathname(entry);
        // A missing name becomes an empty path, which entryComponents refuses.
        const std::string path = name ? name : "";
        const auto components = entryComponents(path);
        if (!components)
            failEntry(UnpackError::Kind::outside, path);
        const auto type = libarchive.archive_entry_filetype(entry);
        const char* hardlink = libarchive.archive_entry_hardlink(entry);
        if (components->empty()) {
            // "./" itself: the folder exists already.
            if (type == AE_IFDIR && !hardlink)
                continue;
            failEntry(UnpackError::Kind::outside, path);
        }
        // Only the first component is compared: with "App.zip" reserved, "App.zip/x" is refused
        // and "docs/App.zip" is not.
        for (const std::string& reserved : m_options.reservedNames) {
            if (components->front() == reserved)
                failEntry(UnpackError::Kind::reserved, path);
        }
        if (!hardlink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            failEntry(UnpackError::Kind::notAllowed, path);
        const Descriptor parent = openParent(m_destination, *components, path);
        const std::string& last = components->back();
        // The mask turns 0777 and 04755 into 0755, and 0664 into 0644.
        const mode_t permissions = libarchive.archive_entry_perm(entry) & 0755;

        if (hardlink) {
            // A second name for a regular file unpacked earlier, reached without links.
            const auto target = entryComponents(hardlink);
            if (!target || target->empty())
                failEntry(UnpackError::Kind::linkOutside, path);
            // The target goes through the same walk as an entry path, so it cannot be reached
            // through a link. Missing folders on its way are made before the missing target is
            // refused.
            const Descriptor targetParent = openParent(m_destination, *target, path);
            struct stat targetStatus {};
            if (::fstatat(targetParent.get(), target->back().c_str(), &targetStatus,
                          AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(targetStatus.st_mode))
                failEntry(UnpackError::Kind::notAllowed, path);
            // Must follow the target check. A hard link that names itself loses its target here,
            // and linkat then fails.
            clearName(parent.get(), last, path);
            links.erase(joined(*components));
            if (::linkat(targetParent.get(), target->back().c_str(), parent.get(), last.c_str(),
                         0) != 0)
                failEntry(UnpackError::Kind::unwritable, path);
            continue;
        }
        if (type == AE_IFDIR) {
            // EEXIST also covers a file or link of that name; opening it without following links
            // tells these from a real folder.
            if (::mkdirat(parent.get(), last.c_str(), 0700) != 0 && errno != EEXIST)
                failEntry(UnpackError::Kind::unwritable, path);
            const Descriptor folder(openFolderAt(parent.get(), last));
            if (!folder.isOpen())
                failEntry(errno == ELOOP || errno == ENOTDIR ? UnpackError::Kind::outside
                                                             : UnpackError::Kind::unwritable,
                          path);
            // The owner keeps full access, so that later entries can be written inside: 0555
            // becomes 0755. Setting the mode on the descriptor also leaves the umask out of it.
            if (::fchmod(folder.get(), permissions | 0700) != 0)
                failEntry(UnpackError::Kind::unwritable, path);
            continue;
        }
        if (type == AE_IFLNK) {
            const char* target = libarchive.archive_entry_symlink(entry);
            // Recorded before the check, because linkStaysInside looks the link up in the map. A
            // missing target is stored as empty and refused there, so symlinkat never gets a null
            // pointer.
            links[joined(*components)] = target ? target : "";
            linkPaths.push_back(*components);
            if (!linkStaysInside(*components, links))
                failEntry(UnpackError::Kind::linkOutside, path);
            clearName(parent.get(), last, path);
            if (::symlinkat(target, parent.get(), last.c_str()) != 0)
                failEntry(UnpackError::Kind::unwritable, path);
            continue;
        }
        // Removing the old name instead of truncating it gives the entry a fresh file, so another
        // hard link to the earlier one keeps its content.
        clearName(parent.get(), last, path);
        links.erase(joined(*components));
        // With O_EXCL the open fails if anything has taken the name again. The file stays private
        // at 0600 until its content is complete and the archive's mode is set.
        const Descriptor file(::openat(parent.get(), last.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isOpen())
            failEntry(UnpackError::Kind::unwritable, path);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int data;
        while ((data = libarchive.archive_read_data_block(archive, &block, &size, &offset)) ==
               ARCHIVE_OK) {
            writeAll(file.get(), static_cast<const char*>(block), size, offset, path);
            if (m_options.progress)
                m_options.progress();
            stopIfAsked();
        }
        // Stricter than for headers: a mere warning while reading content also ends the unpacking,
        // so no file with doubtful data is kept as complete.
        if (data != ARCHIVE_EOF)
            failUnreadable(libarchive, archive);
        // A sparse file may end in a hole no block wrote.
        if (libarchive.archive_entry_size_is_set(entry) &&
            ::ftruncate(file.get(), static_cast<off_t>(libarchive.archive_entry_size(entry))) != 0)
            failEntry(UnpackError::Kind::unwritable, path);
        if (::fchmod(file.get(), permissions) != 0)
            failEntry(UnpackError::Kind::unwritable, path);
        if (libarchive.archive_entry_mtime_is_set(entry)) {
            // Sets only the modification time and leaves the access time alone. The result is not
            // checked, so a time that cannot be set does not stop the unpacking.
            const struct timespec times[2] = {
                {0, UTIME_OMIT},
                {static_cast<time_t>(libarchive.archive_entry_mtime(entry)),
                 libarchive.archive_entry_mtime_nsec(entry)}};
            ::futimens(file.get(), times);
        }
    }
    // A later link may have changed where an earlier one leads.
    for (const Components& link : linkPaths) {
        // Paths replaced by a file or hard link are skipped. With a -> "b/.." made first, b counts
        // as a plain item and a leads to the top; once b -> "." follows, the same ".." climbs out,
        // and only this second pass sees it.
        if (links.count(joined(link)) != 0 && !linkStaysInside(link, links))
            failEntry(UnpackError::Kind::linkOutside, joined(link));
    }
}

} // namespace cw::update
