// Unpacks arbitrary bytes as a tar (plain or compressed) or zip archive from memory into a fresh
// folder under the temporary folder, which is removed after each input; a crash, a write outside
// that folder or anything but an unpacked tree or an UnpackError is a fault.
#include "update/unpack/archive_unpacker.h"
#include "update/unpack/folder_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const std::string root = [] {
        // Static, so that it outlives the handler at exit (the string below does not).
        static char pattern[] = "/tmp/cw-unpacker-fuzz-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        // The run ends when its time is up; the folder goes with it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
        });
        return std::string(pattern);
    }();
    const cw::update::Descriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (::mkdirat(folder.get(), "into", 0700) != 0)
        std::abort();
    const cw::update::Descriptor into(cw::update::openFolderAt(folder.get(), "into"));
    const auto format =
        (data[0] & 1) ? cw::update::ArchiveFormat::zip : cw::update::ArchiveFormat::tar;
    try {
        cw::update::UnpackOptions options;
        options.reservedNames = {"archive.tar.gz", "archive.tar.gz.sig"};
        cw::update::ArchiveUnpacker(into.get(), std::move(options))
            .unpackMemory(data + 1, size - 1, format);
    } catch (const cw::update::UnpackError&) {
    }
    cw::update::removeTreeAt(folder.get(), "into");
    return 0;
}
