/*
 * Decodes a Bom held in memory into a list of entries with full paths. Store reads the header, the
 * block index and the named variables; the BomReader constructor then follows the "Paths" variable
 * to a tree, walks down to its first leaf and along the leaves. A path is stored as its own name
 * plus its parent's id, so full paths are put together in a last pass, once all ids are known.
 * Reads go through Bytes, which checks the range and throws corruptArchive, and both walks
 * remember visited nodes so that a damaged file can't make them run forever.
 */
#include "platform/pkg/bom_reader.h"

#include "foundation/file_contents.h"
#include "platform/pkg/pkg_error.h"

#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace cw::pkg {

namespace {

PkgError corrupt(const std::string& description) {
    return PkgError(PkgErrorCode::corruptArchive, description);
}

// A bounds-checked view with big-endian readers. It doesn't own the data, which must outlive it;
// the name it carries goes into the error text.
class Bytes {
public:
    Bytes(std::string_view data, std::string what) : m_data(data), m_what(std::move(what)) {}

    std::size_t size() const { return m_data.size(); }
    void need(std::size_t at, std::size_t n) const {
        // Written as a subtraction so that a huge offset or length can't overflow a sum. With 10
        // bytes, at 8 and n 4, the test is 4 > 2 and it throws. The first condition keeps the
        // subtraction from going below zero.
        if (at > m_data.size() || n > m_data.size() - at)
            throw corrupt(m_what + " is truncated");
    }
    std::uint8_t u8(std::size_t at) const {
        need(at, 1);
        return static_cast<std::uint8_t>(m_data[at]);
    }
    std::uint16_t u16(std::size_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>(u8(at) << 8 | u8(at + 1));
    }
    std::uint32_t u32(std::size_t at) const {
        need(at, 4);
        return std::uint32_t(u16(at)) << 16 | u16(at + 2);
    }
    std::string_view sub(std::size_t at, std::size_t n) const {
        need(at, n);
        return m_data.substr(at, n);
    }

private:
    std::string_view m_data;
    std::string m_what;
};

// The container level of the file: numbered blocks, and variables that give some of them a name.
class Store {
public:
    explicit Store(std::string_view file) : m_file(file, "the Bom") {
        if (m_file.sub(0, 8) != "BOMStore")
            throw corrupt("not a Bom file (no BOMStore signature)");
        if (m_file.u32(8) != 1)
            throw corrupt("unsupported Bom version " + std::to_string(m_file.u32(8)));
        // Offsets 16 and 24 hold the positions of the block index and of the variables, both
        // counted from the start of the file.
        const std::uint32_t indexOffset = m_file.u32(16);
        const std::uint32_t varsOffset = m_file.u32(24);
        const std::uint32_t count = m_file.u32(indexOffset);
        // Checked before memory is reserved, so a false count in a damaged file fails here and
        // doesn't cause a huge allocation. The product is computed in 64 bits so that it can't
        // wrap.
        m_file.need(indexOffset + 4, std::uint64_t(count) * 8);
        m_index.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            m_index.push_back(
                {m_file.u32(indexOffset + 4 + 8 * i), m_file.u32(indexOffset + 8 + 8 * i)});
        const std::uint32_t varCount = m_file.u32(varsOffset);
        std::size_t at = varsOffset + 4;
        for (std::uint32_t i = 0; i < varCount; ++i) {
            // A variable is a 4-byte block number, a length byte and the name without a
            // terminator, so "Paths" takes 4 + 1 + 5 = 10 bytes. If a name occurs twice, the later
            // one wins.
            const std::uint32_t block = m_file.u32(at);
            const std::uint8_t length = m_file.u8(at + 4);
            m_vars[std::string(m_file.sub(at + 5, length))] = block;
            at += 5 + length;
        }
    }

    // Block 0 is the null block and is refused like a number past the end. A block's range is
    // checked here, when it is used, so a bad index entry that nothing refers to does no harm.
    Bytes block(std::uint32_t id, const char* what) const {
        if (id == 0 || id >= m_index.size())
            throw corrupt(std::string(what) + " refers to block " + std::to_string(id) +
                          ", which does not exist");
        const auto [address, length] = m_index[id];
        m_file.need(address, length);
        return Bytes(m_file.sub(address, length),
                     std::string(what) + " (block " + std::to_string(id) + ")");
    }
    std::uint32_t var(const std::string& name) const {
        const auto found = m_vars.find(name);
        if (found == m_vars.end())
            throw corrupt("the Bom has no " + name + " variable");
        return found->second;
    }
    std::size_t blockCount() const { return m_index.size(); }

private:
    Bytes m_file;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_index;
    std::map<std::string, std::uint32_t> m_vars;
};

// Reads the fixed fields at their byte offsets. The offsets must agree with encodeRecord in the
// writer, including the bytes skipped at 1 to 3 and at 22.
BomEntry decodeRecord(const Bytes& r) {
    BomEntry e;
    const std::uint8_t type = r.u8(0);
    if (type < 1 || type > 4)
        throw corrupt("unknown path type " + std::to_string(type));
    e.type = static_cast<BomEntryType>(type);
    e.mode = r.u16(4);
    e.uid = r.u32(6);
    e.gid = r.u32(10);
    e.mtime = r.u32(14);
    e.size = r.u32(18);
    e.checksum = r.u32(23);
    if (e.type == BomEntryType::symlink) {
        const std::uint32_t length = r.u32(27);
        std::string_view target = r.sub(31, length);
        // The stored length includes the closing zero byte. A target of 4 characters is stored
        // with length 5 and comes back as 4.
        while (!target.empty() && target.back() == '\0')
            target.remove_suffix(1);
        e.linkTarget = target;
    }
    return e;
}

// A path as the leaves store it. The parent is an id, with 0 for none.
struct RawPath {
    std::uint32_t parent;
    std::string name;
    BomEntry entry;
};

} // namespace

BomReader::BomReader(std::string_view bytes) {
    const Store store(bytes);
    const Bytes tree = store.block(store.var("Paths"), "the paths tree");
    if (tree.sub(0, 4) != "tree")
        throw corrupt("the paths tree has no tree signature");
    // Kept as stored; it isn't compared with the number of entries found.
    m_declaredPathCount = tree.u32(16);

    // Down the leftmost children to the first leaf, then along the leaves' forward links.
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t nodeId = tree.u32(8);
    for (;;) {
        // insert reports false for a node already visited, which means the links form a circle.
        if (!seen.insert(nodeId).second)
            throw corrupt("the paths tree loops");
        const Bytes node = store.block(nodeId, "a paths node");
        if (node.u16(0) != 0)
            break;
        // In an interior node the first entry's child number follows the 12-byte header, so this
        // is the leftmost child.
        nodeId = node.u32(12);
    }

    std::vector<std::uint32_t> order;
    std::unordered_map<std::uint32_t, RawPath> byId;
    // The walk down has already put the first leaf into the set. Without clearing it, the loop
    // below would report a circle at once.
    seen.clear();
    while (nodeId != 0) {
        if (!seen.insert(nodeId).second)
            throw corrupt("the paths leaves loop");
        const Bytes leaf = store.block(nodeId, "a paths leaf");
        if (leaf.u16(0) != 1)
            throw corrupt("a paths leaf links to an interior node");
        const std::uint16_t count = leaf.u16(2);
        for (std::uint16_t i = 0; i < count; ++i) {
            // Entries are 8 bytes each after the 12-byte header, so entry 1 has its key at 20 and
            // its name at 24. The key block holds the path's id and the number of its record
            // block; the name block holds the parent's id and the text.
            const Bytes key = store.block(leaf.u32(12 + 8 * i), "a path key");
            const Bytes name = store.block(leaf.u32(16 + 8 * i), "a path name");
            const std::uint32_t id = key.u32(0);
            RawPath raw{name.u32(0), {}, decodeRecord(store.block(key.u32(4), "a path record"))};
            // Reading the parent id above has already proved that the block has at least 4 bytes,
            // so the subtraction can't wrap.
            std::string_view text = name.sub(4, name.size() - 4);
            // Cuts at the first zero byte. If there is none, find returns npos and the whole text
            // is kept.
            raw.name = std::string(text.substr(0, text.find('\0')));
            if (!byId.emplace(id, std::move(raw)).second)
                throw corrupt("path id " + std::to_string(id) + " appears twice");
            order.push_back(id);
        }
        // The forward link; 0 marks the last leaf and ends the loop.
        nodeId = leaf.u32(4);
    }

    std::unordered_map<std::uint32_t, std::string> fullPath;
    // Climbs from a path to the root, or to a folder whose full path is already known, then builds
    // the names downwards. For "./a/b" the chain is b, a, "." and the results are ".", "./a" and
    // "./a/b". Each one is cached, so files in the same folder don't repeat the climb.
    auto resolve = [&](std::uint32_t id) {
        std::vector<std::uint32_t> chain;
        std::string prefix;
        for (std::uint32_t at = id;;) {
            if (auto known = fullPath.find(at); known != fullPath.end()) {
                prefix = known->second;
                break;
            }
            const auto raw = byId.find(at);
            if (raw == byId.end())
                throw corrupt("path id " + std::to_string(id) + " has no folder with id " +
                              std::to_string(at));
            // A chain without repeats can't be longer than the number of paths, so a longer one
            // has come round to a folder it already passed.
            if (chain.size() > byId.size())
                throw corrupt("the folders of path id " + std::to_string(id) + " loop");
            chain.push_back(at);
            if (raw->second.parent == 0)
                break;
            at = raw->second.parent;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const RawPath& raw = byId.at(*it);
            prefix = prefix.empty() ? raw.name : prefix + "/" + raw.name;
            fullPath.emplace(*it, prefix);
        }
        return prefix;
    };
    m_entries.reserve(order.size());
    for (std::uint32_t id : order) {
        BomEntry entry = byId.at(id).entry;
        entry.path = resolve(id);
        m_entries.push_back(std::move(entry));
    }
}

BomReader BomReader::fromFile(const std::filesystem::path& path) {
    std::string bytes;
    try {
        // A Bom lists every file of a payload in a few dozen bytes each; even a very large
        // payload's stays far below this.
        constexpr std::uint64_t kBomSizeLimit = 512 * ov::kMebibyte;
        bytes = ov::readFileContents(path, kBomSizeLimit);
    } catch (const ov::OVError& failure) {
        throw PkgError(PkgErrorCode::ioFailure, "cannot read the Bom: " + failure.description(),
                       path.string());
    }
    try {
        // The entries own their strings, so the reader stays valid after the local buffer is gone.
        return BomReader(bytes);
    } catch (const PkgError& e) {
        // The constructor sees only bytes; the file's name is added here.
        throw e.withSubject(path.string());
    }
}

} // namespace cw::pkg
