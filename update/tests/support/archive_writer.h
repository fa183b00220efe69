// Test archives made in memory with libarchive's writer: entries of any kind, including devices,
// pipes and set-id files, described in the archive only (nothing of the kind is made on disk).
//
// Any thread; nothing is shared. Writing never fails for the formats below.
#pragma once

#include <string>
#include <vector>

namespace cw::update::test {

struct ArchiveEntry {
    enum class Type { file, folder, link, hardlink, characterDevice, blockDevice, fifo };
    std::string path;
    Type type = Type::file;
    std::string contents = {}; // a file's bytes; a link's or hard link's target
    unsigned mode = 0644;
};

enum class TestArchiveFormat { tar, tarGz, zip };

// The archive's bytes.
[[nodiscard]] std::string writeArchive(const std::vector<ArchiveEntry>& entries,
                                       TestArchiveFormat format);

} // namespace cw::update::test
