#include "update/unpack/libarchive_functions.h"

#include "update/unpack/archive_unpacker.h"

#include <dlfcn.h>
#include <optional>
#include <string>

namespace cw::update {

namespace {

// The soname, not a path: a program that links libarchive (the swap step does, so that as root
// nothing is searched for at run time) gets the copy the dynamic linker loaded with it.
constexpr const char* kLibArchiveName = "libarchive.so.13";

struct LoadedLibArchive {
    std::optional<LibArchiveFunctions> functions;
    std::string failure; // the loader's reason when `functions` is empty
};

std::string loaderReason() {
    const char* reason = ::dlerror();
    return reason ? reason : "unknown reason";
}

template <typename Function>
bool resolve(void* library, const char* name, Function& function, std::string& failure) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) {
        failure = loaderReason();
        return false;
    }
    function = reinterpret_cast<Function>(symbol);
    return true;
}

LoadedLibArchive load() {
    ::dlerror(); // clear any earlier reason
    void* library = ::dlopen(kLibArchiveName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return {std::nullopt, loaderReason()};
    LibArchiveFunctions functions{};
    std::string failure;
    // The name is written once, so a pointer cannot be filled from another function's symbol.
#define CW_RESOLVE(name) resolve(library, #name, functions.name, failure)
    const bool complete =
        CW_RESOLVE(archive_read_new) && CW_RESOLVE(archive_read_free) &&
        CW_RESOLVE(archive_read_support_format_tar) &&
        CW_RESOLVE(archive_read_support_format_zip_seekable) &&
        CW_RESOLVE(archive_read_support_filter_gzip) &&
        CW_RESOLVE(archive_read_support_filter_bzip2) &&
        CW_RESOLVE(archive_read_set_read_callback) && CW_RESOLVE(archive_read_set_seek_callback) &&
        CW_RESOLVE(archive_read_set_callback_data) && CW_RESOLVE(archive_read_open1) &&
        CW_RESOLVE(archive_read_open_memory) && CW_RESOLVE(archive_read_next_header) &&
        CW_RESOLVE(archive_read_data_block) && CW_RESOLVE(archive_error_string) &&
        CW_RESOLVE(archive_set_error) && CW_RESOLVE(archive_entry_pathname) &&
        CW_RESOLVE(archive_entry_filetype) && CW_RESOLVE(archive_entry_hardlink) &&
        CW_RESOLVE(archive_entry_symlink) && CW_RESOLVE(archive_entry_perm) &&
        CW_RESOLVE(archive_entry_size) && CW_RESOLVE(archive_entry_size_is_set) &&
        CW_RESOLVE(archive_entry_mtime) && CW_RESOLVE(archive_entry_mtime_nsec) &&
        CW_RESOLVE(archive_entry_mtime_is_set);
#undef CW_RESOLVE
    if (!complete) {
        ::dlclose(library);
        return {std::nullopt, failure};
    }
    // Never closed: the functions are handed out for the life of the process.
    return {functions, {}};
}

} // namespace

const LibArchiveFunctions& libArchive() {
    // Opened once, by the first caller; a failure is remembered and reported to every caller.
    static const LoadedLibArchive loaded = load();
    if (!loaded.functions)
        throw UnpackError(UnpackError::Kind::unreadable, loaded.failure,
                          std::string("The archive reader could not start: ") + kLibArchiveName +
                              " could not be loaded (" + loaded.failure + ").");
    return *loaded.functions;
}

} // namespace cw::update
