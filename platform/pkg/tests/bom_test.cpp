/*
 * Tests the BOM writer and reader against each other, against fixture files and against a separate
 * walk over the raw bytes. Small builders make entries whose size and checksum follow from their
 * contents; the writer turns them into bytes, and the reader's result is compared by path, so
 * storage order does not matter there. Order and node layout are checked by decoding the blocks
 * directly, which would expose a mistake that writer and reader share. The remaining tests cover
 * refused additions, damaged input and a missing file.
 */
#include "platform/pkg/bom_reader.h"
#include "platform/pkg/bom_writer.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/posix_cksum.h"
#include "platform/pkg/tests/test_support.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using cw::pkg::BomEntry;
using cw::pkg::BomEntryType;
using cw::pkg::BomReader;
using cw::pkg::BomWriter;
using cw::pkg::PkgError;

const std::filesystem::path kFixtures = cw::pkg::test::fixturesDir();

// Reads four bytes, most significant first, with no bounds check: the caller must keep at + 4
// within the string. Each char goes through unsigned char, since sign extension of a byte such as
// 0x80 would overwrite the higher bytes.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(s[at])) << 24 |
           std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<unsigned char>(s[at + 3]);
}

// Modes are octal and include the file type bits: 040000 marks a directory, 0755 its permissions.
// The fixed mtime makes whole-entry comparison repeatable.
BomEntry folder(std::string path, std::uint16_t mode = 040755) {
    BomEntry e;
    e.path = std::move(path);
    e.type = BomEntryType::directory;
    e.mode = mode;
    e.mtime = 1700000000;
    return e;
}

BomEntry file(std::string path, std::string_view contents, std::uint16_t mode = 0100644) {
    BomEntry e;
    e.path = std::move(path);
    e.type = BomEntryType::file;
    e.mode = mode;
    e.size = contents.size();
    e.checksum = cw::pkg::PosixCksum::of(contents);
    e.mtime = 1700000001;
    return e;
}

// A link's size and checksum are taken over the target string, just as a file's are over its
// contents.
BomEntry symlink(std::string path, std::string target) {
    BomEntry e;
    e.path = std::move(path);
    e.type = BomEntryType::symlink;
    e.mode = 0120755;
    e.linkTarget = target;
    e.size = target.size();
    e.checksum = cw::pkg::PosixCksum::of(target);
    return e;
}

// emplace refuses a path that is already there, so a duplicate is reported instead of silently
// vanishing in the map.
std::map<std::string, BomEntry> byPath(const std::vector<BomEntry>& entries) {
    std::map<std::string, BomEntry> out;
    for (const BomEntry& e : entries)
        EXPECT_TRUE(out.emplace(e.path, e).second) << "duplicate " << e.path;
    return out;
}

// Walks the raw paths tree the way a B-tree lookup would: every interior node
// holds one key per child but the last, the last child sits in the slot after
// the keys with key 0, and each key is the name record of its subtree's last
// entry; leaves fit their block and list (parent id, name) in ascending order.
// Returns the number of leaf entries.
std::size_t checkPathsTree(const std::string& bom) {
    // The index starts with a block count, followed by eight bytes per block: address, then
    // length. Block 2 therefore has its address at indexOffset + 20 and its length at indexOffset
    // + 24.
    const std::uint32_t indexOffset = be32(bom, 16);
    const auto block = [&](std::uint32_t id) {
        return bom.substr(be32(bom, indexOffset + 4 + 8 * id), be32(bom, indexOffset + 8 + 8 * id));
    };
    const auto be16 = [](const std::string& b, std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(b[at]) << 8 |
                                     static_cast<unsigned char>(b[at + 1]));
    };
    // Vars: the Paths tree is the second variable we write; find it by name to be sure.
    std::uint32_t pathsTree = 0;
    // Each variable record is a four-byte block id, a one-byte name length and the name, so the
    // one for "Paths" takes 5 + 5 = 10 bytes.
    for (std::size_t at = be32(bom, 24) + 4, n = be32(bom, be32(bom, 24)); n > 0; --n) {
        const auto length = static_cast<unsigned char>(bom[at + 4]);
        if (bom.substr(at + 5, length) == "Paths")
            pathsTree = be32(bom, at);
        at += 5 + length;
    }
    EXPECT_NE(pathsTree, 0u);

    // Shared by the whole walk, so order is also checked from one leaf to the next. The comparison
    // is strict, which rules out equal keys too.
    std::pair<std::uint32_t, std::string> previous{0, ""};
    std::size_t entries = 0;
    // Returns the name block of the subtree's last entry.
    std::function<std::uint32_t(std::uint32_t)> visit = [&](std::uint32_t node) -> std::uint32_t {
        // A node holds its leaf flag at byte 0, its count at byte 2 and eight-byte pairs from byte
        // 12. A 4096-byte leaf thus has room for at most 510 entries.
        const std::string b = block(node);
        EXPECT_EQ(b.size(), 4096u);
        const unsigned count = be16(b, 2);
        if (be16(b, 0) == 1) {
            EXPECT_LE(12 + 8 * count, b.size());
            std::uint32_t last = 0;
            for (unsigned i = 0; i < count; ++i) {
                last = be32(b, 16 + 8 * i);
                const std::string name = block(last);
                std::pair<std::uint32_t, std::string> key{be32(name, 0), name.substr(4)};
                EXPECT_LT(previous, key) << key.second;
                previous = key;
                ++entries;
            }
            return last;
        }
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(visit(be32(b, 12 + 8 * i)), be32(b, 16 + 8 * i)) << "key " << i;
        EXPECT_EQ(be32(b, 16 + 8 * count), 0u);
        return visit(be32(b, 12 + 8 * count));
    };
    // The tree's own block stores the id of the root node at byte 8.
    visit(be32(block(pathsTree), 8));
    return entries;
}

TEST(BomReader, ReadsBomsMadeByApplesTools) {
    CW_NEED_FIXTURES();

    const BomReader python = BomReader::fromFile(kFixtures / "python-applications.bom");
    ASSERT_EQ(python.entries().size(), 54u);
    EXPECT_EQ(python.declaredPathCount(), 54u);
    const auto paths = byPath(python.entries());
    EXPECT_EQ(python.entries().front().path, ".");
    EXPECT_EQ(paths.at(".").mode, 040755);
    EXPECT_EQ(paths.at("./Python 3.9/IDLE.app").type, BomEntryType::directory);
    const auto symlinks =
        std::count_if(python.entries().begin(), python.entries().end(),
                      [](const BomEntry& e) { return e.type == BomEntryType::symlink; });
    EXPECT_EQ(symlinks, 1);
    for (const BomEntry& e : python.entries()) {
        if (e.type == BomEntryType::symlink) {
            EXPECT_FALSE(e.linkTarget.empty()) << e.path;
        }
    }

    const BomReader osquery = BomReader::fromFile(kFixtures / "osquery-test_bom.bom");
    ASSERT_EQ(osquery.entries().size(), 247u);
    // The entry is copied because byPath returns a temporary map; a reference into it would dangle
    // after this statement.
    const BomEntry ctl = byPath(osquery.entries()).at("./usr/local/bin/osqueryctl");
    EXPECT_EQ(ctl.type, BomEntryType::file);
    EXPECT_EQ(ctl.mode, 0100755);
    EXPECT_EQ(ctl.size, 0xe10u);
    EXPECT_EQ(ctl.checksum, 0x295a990fu);
}

TEST(BomWriter, RoundTripsEveryKindOfPath) {
    // Parents come before their children, as the writer demands. Tool.app, the accented name and
    // "A" are added in the reverse of their byte order, so the writer cannot rely on siblings
    // arriving sorted.
    const std::vector<BomEntry> written = {
        folder("."),
        folder("./Applications", 040775),
        folder("./Applications/Tool.app"),
        file("./Applications/Tool.app/.hidden", "dot"),
        file("./Applications/Tool.app/run", "#!/bin/sh\necho hi\n", 0104755),
        file("./Applications/Tool.app/empty", ""),
        symlink("./Applications/Tool.app/current", "run"),
        folder("./Applications/Tool.app/Empty Folder", 040700),
        file("./Applications/R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt", "utf-8 name"),
        file("./Applications/A", "sorts before lower case"),
    };
    BomWriter writer;
    for (const BomEntry& e : written)
        writer.add(e);
    const BomReader reader(writer.bytes());

    EXPECT_EQ(reader.entries().front().path, ".");
    EXPECT_EQ(byPath(reader.entries()), byPath(written));
}

// Leaves must each fit a 4096-byte block; trees beyond one leaf (and beyond one
// interior node) must still read back whole and in (parent, name) order.
TEST(BomWriter, SplitsLargeTreesIntoLeavesThatReadBackWhole) {
    // 5000 files in 50 folders plus the root make 5051 entries, which need at least ten leaves of
    // 510. The larger round has 141401 entries.
    for (const std::size_t fileCount : {5000u, 140000u}) {
        BomWriter writer;
        std::vector<BomEntry> written = {folder(".")};
        for (std::size_t d = 0; d < fileCount / 100; ++d)
            written.push_back(folder("./dir" + std::to_string(d)));
        for (std::size_t i = 0; i < fileCount; ++i)
            written.push_back(
                file("./dir" + std::to_string(i % (fileCount / 100)) + "/f" + std::to_string(i),
                     std::to_string(i)));
        for (const BomEntry& e : written)
            writer.add(e);
        const std::string bytes = writer.bytes();

        const std::uint32_t indexOffset = be32(bytes, 16);
        const std::uint32_t blockCount = be32(bytes, indexOffset);
        for (std::uint32_t b = 0; b < blockCount; ++b)
            ASSERT_LE(be32(bytes, indexOffset + 8 + 8 * b), 4096u) << "block " << b;
        // The free list (count plus room) sits inside the index length.
        EXPECT_GE(be32(bytes, 20), 4 + 8 * blockCount + 4 + 16);
        EXPECT_EQ(checkPathsTree(bytes), written.size());

        const BomReader reader(bytes);
        ASSERT_EQ(reader.entries().size(), written.size()) << fileCount;
        EXPECT_EQ(reader.declaredPathCount(), written.size());
        EXPECT_EQ(byPath(reader.entries()), byPath(written));
        EXPECT_EQ(reader.entries().front().path, ".");
    }
}

// The root has to come first, a parent before its child, and each path once. The count of 2 at the
// end shows that refused additions leave the writer usable and unchanged.
TEST(BomWriter, RejectsPathsOutOfOrder) {
    BomWriter writer;
    EXPECT_THROW(writer.add(folder("./a")), PkgError);
    writer.add(folder("."));
    EXPECT_THROW(writer.add(file("./missing/x", "")), PkgError);
    writer.add(folder("./a"));
    EXPECT_THROW(writer.add(folder("./a")), PkgError);
    EXPECT_EQ(writer.pathCount(), 2u);
}

TEST(BomReader, RejectsTruncatedAndCorruptBoms) {
    BomWriter writer;
    writer.add(folder("."));
    writer.add(file("./a", "x"));
    const std::string good = writer.bytes();
    // Proves the undamaged bytes load, so the failures below come from the damage.
    ASSERT_EQ(BomReader(good).entries().size(), 2u);

    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string badIndex = good;
    const std::uint32_t indexOffset = be32(good, 16);
    // Point the paths tree (block 2) far outside the file.
    badIndex[indexOffset + 4 + 8 * 2] = '\x7f';

    // The third case keeps the index's block count but none of its entries. In the last one, a top
    // address byte of 0x7f puts the block at 0x7f000000 or beyond.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 32)},
        {"cut before the index", good.substr(0, indexOffset + 4)},
        {"bad signature", badMagic},
        {"block outside the file", badIndex},
    };
    // The braces matter: BomReader(bytes) as a statement would declare a variable named bytes.
    for (const auto& [name, bytes] : cases)
        EXPECT_THROW(BomReader{bytes}, PkgError) << name;
}

TEST(BomReader, FailsOnMissingFileNamingIt) {
    try {
        (void)BomReader::fromFile("/nonexistent/Bom");
        FAIL();
    } catch (const PkgError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/Bom"), std::string::npos);
    }
}

} // namespace
