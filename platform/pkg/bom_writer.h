// Builds a Bom (bill of materials) file in memory from the paths of a payload.
//
// One thread at a time. `add` throws PkgError (invalidArgument) for a path whose
// parent was not added before it or that was added twice; the writer is then
// unchanged. Memory grows with the number of paths, not with file sizes.
//
// What it does differently from Apple's writer:
// - path ids follow the order of `add`, blocks are laid out in one run with no
//   free ranges (the free list is present but empty);
// - the BomInfo holds one zeroed architecture entry; HLIndex and Size64 are
//   empty trees, so hard links are recorded as separate files and sizes of
//   4 GiB and more keep only their low 32 bits;
// - interior nodes of the paths tree are built bottom up, leaves hold up to 256 entries.
#pragma once

#include "platform/pkg/bom_entry.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace cw::pkg {

class BomWriter {
public:
    BomWriter() = default;
    BomWriter(const BomWriter&) = delete;
    BomWriter& operator=(const BomWriter&) = delete;

    // The first path added must be "."; every other path's parent must already be there.
    void add(const BomEntry& entry);
    [[nodiscard]] std::size_t pathCount() const { return m_paths.size(); }

    // The complete Bom file.
    [[nodiscard]] std::string bytes() const;

    static constexpr std::size_t kLeafCapacity = 256;

private:
    struct Path {
        std::uint32_t parent;
        std::string name;
        std::string record;
    };
    std::vector<Path> m_paths; // id = index + 1
    std::unordered_map<std::string, std::uint32_t> m_idByPath;
};

} // namespace cw::pkg
