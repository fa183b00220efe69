// One path of a bill of materials (Bom): what the installation receipt records about it.
//
// A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace cw::pkg {

enum class BomEntryType : std::uint8_t { file = 1, directory = 2, symlink = 3, device = 4 };

struct BomEntry {
    // "." for the root, "./a/b" below it; names are bytes (UTF-8 as found on disk).
    std::string path;
    BomEntryType type = BomEntryType::file;
    // Permission bits together with the file-type bits (040755 for a folder).
    std::uint16_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t mtime = 0;
    // Regular files: byte count (the record keeps the low 32 bits).
    std::uint64_t size = 0;
    // Files: cksum CRC of the bytes; symlinks: of the target text; devices: the device number.
    std::uint32_t checksum = 0;
    std::string linkTarget;

    bool operator==(const BomEntry&) const = default;
};

} // namespace cw::pkg
