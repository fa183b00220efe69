// The libarchive functions the unpacker calls, loaded when an archive is first unpacked rather than
// when the program starts: the application only unpacks a downloaded update, and linking libarchive
// would load it and its own libraries (acl, lz4, bz2, nettle, ...) at every start.
//
// Any thread may call libArchive(); the library is opened once, by the first caller, and stays open
// for the life of the process. When it cannot be opened or lacks a function, every call throws
// UnpackError (unreadable) naming the library and the loader's reason.
// Standard library and POSIX only; <archive.h> and <archive_entry.h> give the types and constants.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace cw::update {

// Each pointer is named after the libarchive function it holds.
struct LibArchiveFunctions {
    decltype(&::archive_read_new) archive_read_new;
    decltype(&::archive_read_free) archive_read_free;
    decltype(&::archive_read_support_format_tar) archive_read_support_format_tar;
    decltype(&::archive_read_support_format_zip_seekable) archive_read_support_format_zip_seekable;
    decltype(&::archive_read_support_filter_gzip) archive_read_support_filter_gzip;
    decltype(&::archive_read_support_filter_bzip2) archive_read_support_filter_bzip2;
    decltype(&::archive_read_set_read_callback) archive_read_set_read_callback;
    decltype(&::archive_read_set_seek_callback) archive_read_set_seek_callback;
    decltype(&::archive_read_set_callback_data) archive_read_set_callback_data;
    decltype(&::archive_read_open1) archive_read_open1;
    decltype(&::archive_read_open_memory) archive_read_open_memory;
    decltype(&::archive_read_next_header) archive_read_next_header;
    decltype(&::archive_read_data_block) archive_read_data_block;
    decltype(&::archive_error_string) archive_error_string;
    decltype(&::archive_set_error) archive_set_error;
    decltype(&::archive_entry_pathname) archive_entry_pathname;
    decltype(&::archive_entry_filetype) archive_entry_filetype;
    decltype(&::archive_entry_hardlink) archive_entry_hardlink;
    decltype(&::archive_entry_symlink) archive_entry_symlink;
    decltype(&::archive_entry_perm) archive_entry_perm;
    decltype(&::archive_entry_size) archive_entry_size;
    decltype(&::archive_entry_size_is_set) archive_entry_size_is_set;
    decltype(&::archive_entry_mtime) archive_entry_mtime;
    decltype(&::archive_entry_mtime_nsec) archive_entry_mtime_nsec;
    decltype(&::archive_entry_mtime_is_set) archive_entry_mtime_is_set;
};

// The functions of libarchive.so.13, opened on the first call. Throws UnpackError (unreadable)
// when the library cannot be opened or lacks one of them.
[[nodiscard]] const LibArchiveFunctions& libArchive();

} // namespace cw::update
