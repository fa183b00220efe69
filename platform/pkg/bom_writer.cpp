/*
 * Collects paths through add() and serialises them into a complete Bom file in bytes(). A folder
 * must be added before what it contains, because add() looks up the parent's id and stores it with
 * the encoded record. bytes() turns the paths into numbered blocks, builds the tree over them from
 * the leaves up, and lays out header, blocks, variables and index one after another. It changes no
 * members, so it can be called again after more paths are added.
 */
#include "platform/pkg/bom_writer.h"

#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <numeric>

namespace cw::pkg {

namespace {

constexpr std::uint32_t kBlockSize = 4096;
constexpr std::uint32_t kVIndexBlockSize = 128;
constexpr std::size_t kHeaderSize = 512;
constexpr std::uint16_t kArchitectureAll = 0x000f;

// put8, put16 and put32 append in big-endian order, each made of two calls of the next smaller
// one.
void put8(std::string& out, std::uint8_t v) {
    out.push_back(static_cast<char>(v));
}
void put16(std::string& out, std::uint16_t v) {
    put8(out, static_cast<std::uint8_t>(v >> 8));
    put8(out, static_cast<std::uint8_t>(v));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}
// Overwrites four bytes that already exist. The header needs this because its offsets are known
// only after everything else has been written.
void set32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The common part is 27 bytes long and matches the offsets in decodeRecord, with the mode at 4 and
// the checksum at 23. A regular file's record ends up 35 bytes long, a folder's or device's 31; a
// symlink's grows with its target.
std::string encodeRecord(const BomEntry& e) {
    std::string r;
    put8(r, static_cast<std::uint8_t>(e.type));
    put8(r, 1);
    put16(r, kArchitectureAll);
    put16(r, e.mode);
    put32(r, e.uid);
    put32(r, e.gid);
    put32(r, e.mtime);
    // Keeps the low 32 bits, so a file of 5 GiB is recorded as 1 GiB.
    put32(r, static_cast<std::uint32_t>(e.size));
    put8(r, 1);
    put32(r, e.checksum);
    if (e.type == BomEntryType::symlink) {
        // The length counts the closing zero byte, which the reader strips again.
        put32(r, static_cast<std::uint32_t>(e.linkTarget.size() + 1));
        r += e.linkTarget;
        r.push_back('\0');
        r.append(8, '\0');
    } else {
        put32(r, 0);
        if (e.type == BomEntryType::file)
            r.append(4, '\0');
    }
    return r;
}

// Builds the 21-byte block that describes a tree. The reader takes the top node's block number
// from offset 8 and the path count from offset 16.
std::string tree(std::uint32_t child, std::uint32_t blockSize, std::uint32_t pathCount) {
    std::string t = "tree";
    put32(t, 1);
    put32(t, child);
    put32(t, blockSize);
    put32(t, pathCount);
    put8(t, 0);
    return t;
}

struct NodeEntry {
    std::uint32_t index0;
    std::uint32_t index1;
};

// The count is passed separately from the entries because an interior node holds one more child
// than it counts keys.
std::string node(bool leaf, const std::vector<NodeEntry>& entries, std::size_t count,
                 std::uint32_t forward, std::uint32_t backward, std::uint32_t size) {
    std::string n;
    put16(n, leaf ? 1 : 0);
    put16(n, static_cast<std::uint16_t>(count));
    put32(n, forward);
    put32(n, backward);
    for (const NodeEntry& e : entries) {
        put32(n, e.index0);
        put32(n, e.index1);
    }
    // Pads to the full node size. It would also cut off surplus entries, so callers must keep
    // within (size - 12) / 8 of them, which is 510 for a 4096-byte node.
    n.resize(size, '\0');
    return n;
}

// Hands out block numbers, which are positions in the vector and so never change. reserve() gives
// a number before the content exists, for blocks that others must refer to first; set() fills it
// in later.
class BlockStore {
public:
    BlockStore() { m_blocks.emplace_back(); } // block 0 is the null block
    std::uint32_t add(std::string bytes) {
        m_blocks.push_back(std::move(bytes));
        return static_cast<std::uint32_t>(m_blocks.size() - 1);
    }
    std::uint32_t reserve() { return add({}); }
    void set(std::uint32_t id, std::string bytes) { m_blocks[id] = std::move(bytes); }
    const std::vector<std::string>& blocks() const { return m_blocks; }

private:
    std::vector<std::string> m_blocks;
};

} // namespace

void BomWriter::add(const BomEntry& entry) {
    if (m_idByPath.count(entry.path))
        throw PkgError(PkgErrorCode::invalidArgument, "path added to the Bom twice", entry.path);
    std::uint32_t parent = 0;
    std::string name;
    if (m_paths.empty()) {
        if (entry.path != ".")
            throw PkgError(PkgErrorCode::invalidArgument, "the first Bom path must be \".\"",
                           entry.path);
        name = ".";
    } else {
        // For "./a/b" the last slash is at 3, so the folder is "./a" and the name "b". A path
        // without a slash and one that ends in a slash are both refused.
        const auto slash = entry.path.rfind('/');
        if (slash == std::string::npos || slash + 1 == entry.path.size())
            throw PkgError(PkgErrorCode::invalidArgument, "not a path below \".\"", entry.path);
        const auto found = m_idByPath.find(entry.path.substr(0, slash));
        if (found == m_idByPath.end())
            throw PkgError(PkgErrorCode::invalidArgument, "its folder is not in the Bom",
                           entry.path);
        parent = found->second;
        name = entry.path.substr(slash + 1);
    }
    // The record is encoded right away, so the entry itself isn't kept. Ids are the position plus
    // one: the root gets 1, which leaves 0 free to mean "no parent". The id is taken from the size
    // after the push, so these two lines must stay in this order.
    m_paths.push_back({parent, std::move(name), encodeRecord(entry)});
    m_idByPath.emplace(entry.path, static_cast<std::uint32_t>(m_paths.size()));
}

std::string BomWriter::bytes() const {
    BlockStore store;
    const std::uint32_t bomInfo = store.reserve();
    const std::uint32_t pathsTree = store.reserve();

    // Leaf order is by parent id, then by the name's bytes.
    std::vector<std::uint32_t> order(m_paths.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorts positions and leaves m_paths alone, since a path's id is derived from its position.
    // Names are unique within a folder, so the order is fully determined.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (m_paths[a].parent != m_paths[b].parent)
            return m_paths[a].parent < m_paths[b].parent;
        return m_paths[a].name < m_paths[b].name;
    });

    std::vector<NodeEntry> keyed; // index0 = {id, record}, index1 = {parent, name}
    keyed.reserve(order.size());
    // Each path becomes three blocks: its record, a key with id and record number, and a name with
    // the parent's id. The record is added first because the key refers to it.
    for (std::uint32_t i : order) {
        const Path& p = m_paths[i];
        const std::uint32_t record = store.add(p.record);
        std::string idBlock;
        put32(idBlock, i + 1);
        put32(idBlock, record);
        std::string nameBlock;
        put32(nameBlock, p.parent);
        nameBlock += p.name;
        nameBlock.push_back('\0');
        keyed.push_back({store.add(std::move(idBlock)), store.add(std::move(nameBlock))});
    }

    // Leaves, linked both ways; an empty Bom still gets one empty leaf.
    struct Child {
        // A finished node of the current level, with the name block of the last path below it,
        // which serves as the separating key one level up.
        std::uint32_t block;
        std::uint32_t lastKey;
    };
    std::vector<Child> level;
    // Division rounded up: one path more than a leaf can hold gives two leaves.
    const std::size_t leafCount =
        std::max<std::size_t>(1, (keyed.size() + kLeafCapacity - 1) / kLeafCapacity);
    // All leaf numbers are reserved before a leaf is filled, because each leaf stores the number
    // of the one after it.
    std::vector<std::uint32_t> leafIds(leafCount);
    for (auto& id : leafIds)
        id = store.reserve();
    for (std::size_t l = 0; l < leafCount; ++l) {
        // The bounds are clamped to the end, so the last leaf may be partly filled and an empty
        // Bom gives an empty range.
        const auto begin = keyed.begin() + std::min(keyed.size(), l * kLeafCapacity);
        const auto end = keyed.begin() + std::min(keyed.size(), (l + 1) * kLeafCapacity);
        std::vector<NodeEntry> entries(begin, end);
        store.set(leafIds[l],
                  node(true, entries, entries.size(), l + 1 < leafCount ? leafIds[l + 1] : 0,
                       l > 0 ? leafIds[l - 1] : 0, kBlockSize));
        level.push_back({leafIds[l], entries.empty() ? 0 : entries.back().index1});
    }

    // Interior nodes: one entry per key, the rightmost child after the last key with key 0.
    constexpr std::size_t kFanOut = (kBlockSize - 12) / 8;
    // Groups up to 510 nodes under one parent and repeats until a single node is left. With 511
    // leaves the first round makes two parents and the second makes the root. A single leaf skips
    // the loop and is the root itself.
    while (level.size() > 1) {
        std::vector<Child> parents;
        for (std::size_t start = 0; start < level.size(); start += kFanOut) {
            const std::size_t end = std::min(level.size(), start + kFanOut);
            std::vector<NodeEntry> entries;
            for (std::size_t c = start; c < end; ++c)
                entries.push_back({level[c].block, c + 1 < end ? level[c].lastKey : 0});
            // The count leaves out the last child, which has no key of its own. Its group's last
            // key is passed up for use in the next level.
            parents.push_back(
                {store.add(node(false, entries, entries.size() - 1, 0, 0, kBlockSize)),
                 level[end - 1].lastKey});
        }
        level = std::move(parents);
    }
    const auto pathCount = static_cast<std::uint32_t>(m_paths.size());
    store.set(pathsTree, tree(level.front().block, kBlockSize, pathCount));

    std::string info;
    put32(info, 1);
    put32(info, pathCount + 1);
    put32(info, 1);
    info.append(16, '\0');
    store.set(bomInfo, std::move(info));

    // This tree and the next two are empty: each gets one leaf without entries and a path count of
    // 0.
    const std::uint32_t hlIndex =
        store.add(tree(store.add(node(true, {}, 0, 0, 0, kBlockSize)), kBlockSize, 0));
    const std::uint32_t size64 =
        store.add(tree(store.add(node(true, {}, 0, 0, 0, kBlockSize)), kBlockSize, 0));
    const std::uint32_t vTree =
        store.add(tree(store.add(node(true, {}, 0, 0, 0, kVIndexBlockSize)), kVIndexBlockSize, 0));
    std::string vIndex;
    put32(vIndex, 1);
    put32(vIndex, vTree);
    put32(vIndex, 0);
    put8(vIndex, 0);
    const std::uint32_t vIndexBlock = store.add(std::move(vIndex));

    // Layout: header, blocks in order, vars, then the block index with its free list.
    std::string out(kHeaderSize, '\0');
    const auto& blocks = store.blocks();
    // Block 0 keeps address 0 and length 0, which is why the loop starts at 1.
    std::vector<std::uint32_t> address(blocks.size(), 0);
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        // The header's 512 bytes are already in the output, so these are positions in the file.
        // Block 1 starts at 512 and, being 28 bytes long, puts block 2 at 540.
        address[i] = static_cast<std::uint32_t>(out.size());
        out += blocks[i];
    }

    const auto varsOffset = static_cast<std::uint32_t>(out.size());
    const std::pair<const char*, std::uint32_t> vars[] = {{"BomInfo", bomInfo},
                                                          {"Paths", pathsTree},
                                                          {"HLIndex", hlIndex},
                                                          {"VIndex", vIndexBlock},
                                                          {"Size64", size64}};
    // Must equal the number of entries in the array above, since the reader goes by this count.
    put32(out, 5);
    for (const auto& [name, block] : vars) {
        put32(out, block);
        const std::string_view n(name);
        put8(out, static_cast<std::uint8_t>(n.size()));
        out += n;
    }
    const auto varsLength = static_cast<std::uint32_t>(out.size() - varsOffset);

    const auto indexOffset = static_cast<std::uint32_t>(out.size());
    put32(out, static_cast<std::uint32_t>(blocks.size()));
    // Block 0 is included, so that a block's number is also its position in the index.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        put32(out, address[i]);
        put32(out, static_cast<std::uint32_t>(blocks[i].size()));
    }
    put32(out, 0);        // free ranges
    out.append(16, '\0'); // Installer expects room after the free list
    const auto indexLength = static_cast<std::uint32_t>(out.size() - indexOffset);

    // Replaces 8 bytes with 8, so the addresses recorded above stay right.
    out.replace(0, 8, "BOMStore");
    set32(out, 8, 1);
    // The number of blocks without the null block, whereas the index's own count includes it.
    set32(out, 12, static_cast<std::uint32_t>(blocks.size() - 1));
    set32(out, 16, indexOffset);
    set32(out, 20, indexLength);
    set32(out, 24, varsOffset);
    set32(out, 28, varsLength);
    return out;
}

} // namespace cw::pkg
