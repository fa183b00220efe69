/*
 * Turns a list of entries into the bytes of a tar, gzipped tar or zip archive with libarchive,
 * entirely in memory. writeArchive() sets up the writer and feeds it each entry's header and data,
 * while append() collects the output in a string. Paths and link targets go in unchecked, so that
 * tests can build archives an unpacker has to refuse.
 */
#include "update/tests/support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/sysmacros.h>

namespace cw::update::test {

namespace {

// libarchive's write callback; user is the string given to archive_write_open(). It must return
// the number of bytes taken, here the whole block.
la_ssize_t append(struct archive*, void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
}

mode_t fileType(ArchiveEntry::Type type) {
    switch (type) {
    case ArchiveEntry::Type::folder:
        return AE_IFDIR;
    case ArchiveEntry::Type::link:
        return AE_IFLNK;
    case ArchiveEntry::Type::characterDevice:
        return AE_IFCHR;
    case ArchiveEntry::Type::blockDevice:
        return AE_IFBLK;
    case ArchiveEntry::Type::fifo:
        return AE_IFIFO;
    case ArchiveEntry::Type::file:
    // A hard link is entered as a regular file; the target set in writeArchive() is what makes it
    // a link.
    case ArchiveEntry::Type::hardlink:
        break;
    }
    return AE_IFREG;
}

} // namespace

std::string writeArchive(const std::vector<ArchiveEntry>& entries, TestArchiveFormat format) {
    std::string bytes;
    struct archive* writer = archive_write_new();
    if (format == TestArchiveFormat::zip) {
        archive_write_set_format_zip(writer);
    } else {
        archive_write_set_format_pax_restricted(writer);
        if (format == TestArchiveFormat::tarGz)
            archive_write_add_filter_gzip(writer);
    }
    // A last block size of 1 means no padding, so the bytes end where the archive ends.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &bytes, nullptr, append, nullptr);
    for (const ArchiveEntry& item : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_filetype(entry, fileType(item.type));
        archive_entry_set_perm(entry, item.mode);
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (item.type == ArchiveEntry::Type::link)
            archive_entry_set_symlink(entry, item.contents.c_str());
        if (item.type == ArchiveEntry::Type::hardlink)
            archive_entry_set_hardlink(entry, item.contents.c_str());
        if (item.type == ArchiveEntry::Type::characterDevice ||
            item.type == ArchiveEntry::Type::blockDevice)
            archive_entry_set_rdev(entry, makedev(1, 3));
        const bool hasData = item.type == ArchiveEntry::Type::file;
        // The size goes into the header, so it has to be set before the header is written. For
        // links, contents is the target and not data.
        if (hasData)
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
        archive_write_header(writer, entry);
        if (hasData && !item.contents.empty())
            archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes out what is still buffered, through append(), so bytes is complete only after
    // this.
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

} // namespace cw::update::test
