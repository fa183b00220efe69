// Reads a Bom (bill of materials) file: every path with its record.
//
// A BomReader is an immutable value once made; any thread may read it.
// Construction throws PkgError (corruptArchive) naming what is wrong (truncated
// file, block outside the file, a paths tree that loops, a path whose parent is
// missing); a file that cannot be read gives ioFailure.
#pragma once

#include "platform/pkg/bom_entry.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cw::pkg {

class BomReader {
public:
    explicit BomReader(std::string_view bytes);
    // Errors name the file.
    [[nodiscard]] static BomReader fromFile(const std::filesystem::path& path);

    // In the order of the paths tree's leaves: by parent, then by name.
    [[nodiscard]] const std::vector<BomEntry>& entries() const { return m_entries; }
    // The path count stored in the paths tree's header.
    [[nodiscard]] std::uint32_t declaredPathCount() const { return m_declaredPathCount; }

private:
    std::vector<BomEntry> m_entries;
    std::uint32_t m_declaredPathCount = 0;
};

} // namespace cw::pkg
