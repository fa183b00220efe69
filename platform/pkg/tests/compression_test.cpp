/*
 * Tests the gzip and pbzx codecs by round trip, by damaged input and by sinks that fail midway.
 * Helpers compress a string in memory; the result is decoded by the project's own functions and,
 * where the command is installed, also checked by gzip or xz, so a mistake shared by both
 * directions can still surface. One template runs the same failure sequence on both writers. The
 * last test unpacks fixture packages through the xar, gzip and cpio readers in turn.
 */
#include "platform/pkg/big_endian.h"
#include "platform/pkg/cpio_reader.h"
#include "platform/pkg/gzip_parallel.h"
#include "platform/pkg/pbzx.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/tests/test_support.h"
#include "platform/pkg/xar_reader.h"

#include <gtest/gtest.h>

namespace cw::pkg {
namespace {

using test::commandExists;
using test::readFile;
using test::runCommand;
using test::TempDir;
using test::writeFile;

struct SizeCase {
    const char* what;
    std::string data;
};

// The sizes are chosen around the 64 KiB block that gzipOf sets. For example, 1,000,004 bytes fill
// 15 blocks and leave 16,964 bytes for a sixteenth.
std::vector<SizeCase> sizeCases() {
    return {
        {"empty", ""},
        {"one byte", "x"},
        {"exactly one block", std::string(64u << 10, 'a')},
        {"several blocks, compressible", std::string(1'000'000, 'b') + "tail"},
        {"several blocks, incompressible", test::pseudoRandomBytes(700'000, 5)},
    };
}

// Pieces of 10007 bytes do not divide 65536, so the first block ends inside the seventh piece.
// Empty data skips the loop, leaving finish() alone to produce a valid stream.
std::string gzipOf(const std::string& data, std::size_t threads) {
    std::string out;
    GzipParallelWriter writer(stringByteSink(out),
                              {.level = 6, .blockSize = 64u << 10, .threads = threads});
    // Uneven pieces, so blocks are cut inside writes.
    for (std::size_t i = 0; i < data.size(); i += 10007)
        writer.write(std::string_view(data).substr(i, 10007));
    writer.finish();
    return out;
}

TEST(GzipParallelWriter, MakesOneValidStreamWhateverTheBlocking) {
    TempDir dir;
    for (const SizeCase& c : sizeCases()) {
        for (std::size_t threads : {1u, 4u}) {
            const std::string compressed = gzipOf(c.data, threads);
            std::string back;
            gunzip(memoryByteReader(compressed), stringByteSink(back));
            EXPECT_EQ(back, c.data) << c.what << ", " << threads << " threads";
            if (commandExists("gzip")) {
                writeFile(dir / "data.gz", compressed);
                auto result = runCommand({"gzip", "-t", (dir / "data.gz").string()});
                EXPECT_EQ(result.status, 0) << c.what << ": " << result.outputText;
            }
        }
    }
}

TEST(Gunzip, RejectsDamagedStreams) {
    const std::string good = gzipOf(std::string(200000, 'z') + "end", 2);
    // A gzip stream ends with a four-byte CRC and a four-byte length, both little-endian. Six
    // bytes from the end lies within the CRC; the last byte is the top byte of the length.
    std::string badCrc = good;
    badCrc[good.size() - 6] ^= 1;
    std::string badLength = good;
    badLength[good.size() - 1] ^= 1;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not gzip", "plain text, not compressed"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"crc mismatch", badCrc},
        {"length mismatch", badLength},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(gunzip(memoryByteReader(c.bytes), [](std::string_view) {}), PkgError)
            << c.what;
    }
    // The stream itself is intact, but it expands to 200003 bytes and the limit passed here is
    // 1000.
    EXPECT_THROW(gunzip(
                     memoryByteReader(good), [](std::string_view) {}, 1000),
                 PkgError)
        << "output bound";
}

// Every call after the first failure throws that same error, whichever writer it is.
template <typename Writer> void expectStaysFailedWithTheSinksError(Writer& writer) {
    // Holds the first error's text. Either write() or finish() may be the call that reports it, so
    // both sit in one try block.
    std::optional<std::string> first;
    try {
        // Random bytes hardly shrink, and 64 KiB is 64 times the 1024-byte units both callers
        // configure, so the sink is called often enough to fail.
        writer.write(test::pseudoRandomBytes(64 << 10));
        writer.finish();
    } catch (const PkgError& error) {
        first = error.what();
    }
    // A fatal assertion leaves the function here, so the loop below never reads an empty optional.
    ASSERT_TRUE(first) << "the sink's failure was not reported";
    EXPECT_NE(first->find("disk full"), std::string::npos) << *first;
    for (int call = 0; call < 2; ++call) {
        try {
            call == 0 ? writer.write("more") : writer.finish();
            ADD_FAILURE() << "call " << call << " did not fail";
        } catch (const PkgError& error) {
            EXPECT_EQ(error.what(), *first) << "call " << call;
            EXPECT_EQ(error.code(), PkgErrorCode::ioFailure);
        }
    }
}

// Accepts the first call and throws on each later one. The counter is captured by reference and
// has to outlive the sink.
ByteSink failingSink(int& calls) {
    return [&calls](std::string_view) {
        if (++calls > 1)
            throw PkgError(PkgErrorCode::ioFailure, "disk full");
    };
}

TEST(GzipParallelWriter, StaysFailedWithTheSameErrorAfterTheSinkFails) {
    int calls = 0;
    GzipParallelWriter writer(failingSink(calls), {.blockSize = 1024, .threads = 2});
    expectStaysFailedWithTheSinksError(writer);
}

TEST(PbzxWriter, StaysFailedWithTheSameErrorAfterTheSinkFails) {
    int calls = 0;
    PbzxWriter writer(failingSink(calls), {.chunkSize = 1024, .preset = 0, .threads = 2});
    expectStaysFailedWithTheSinksError(writer);
}

std::string pbzxOf(const std::string& data, std::size_t chunkSize, std::size_t blockSize = 0) {
    std::string out;
    PbzxWriter writer(stringByteSink(out),
                      {.chunkSize = chunkSize, .preset = 1, .threads = 3, .blockSize = blockSize});
    writer.write(data);
    writer.finish();
    return out;
}

// Splits a pbzx stream into its chunks' stored bytes, checking the framing on the way.
std::vector<std::pair<std::uint64_t, std::string>> pbzxChunks(const std::string& stream) {
    std::vector<std::pair<std::uint64_t, std::string>> chunks;
    // The first chunk follows the four-byte magic and the eight-byte chunk size.
    std::size_t at = 12;
    while (at < stream.size()) {
        std::uint64_t raw = readBigEndian(stream, at, 8);
        std::uint64_t stored = readBigEndian(stream, at + 8, 8);
        // substr stops at the end of a stream that is too short, but at still advances by the full
        // stored size, so the final comparison catches the shortfall.
        chunks.emplace_back(raw, stream.substr(at + 16, stored));
        at += 16 + stored;
    }
    EXPECT_EQ(at, stream.size());
    return chunks;
}

TEST(PbzxWriter, WritesIndependentXzChunksThatXzReads) {
    const std::size_t chunk = 256u << 10;
    const std::size_t block = 64u << 10;
    const struct {
        const char* what;
        std::string data;
        std::size_t blockSize; // 0: the default, larger than these chunks
        std::size_t chunks;
        // Counts chunks, not blocks. In the last case the first chunk is all "x", the second has
        // 32 KiB of "x" before random bytes and still shrinks, and the third is 32 KiB of random
        // bytes plus "y", so only that one is stored.
        std::size_t storedChunks; // random bytes are kept as they are
    } cases[] = {
        {"empty", "", 0, 0, 0},
        {"less than a chunk", std::string(1000, 'q'), 0, 1, 0},
        {"exactly one chunk", std::string(chunk, 'r'), 0, 1, 0},
        {"larger than a chunk, mixed", std::string(chunk, 's') + test::pseudoRandomBytes(chunk + 5),
         0, 3, 2},
        {"random but for a compressible stretch",
         test::pseudoRandomBytes(chunk / 2) + std::string(chunk / 2, 't'), 0, 1, 0},
        {"blocks of a chunk, ending on a block boundary", std::string(3 * block, 'u'), block, 1, 0},
        {"a random block among compressible ones",
         std::string(block, 'v') + test::pseudoRandomBytes(block) + std::string(block + 7, 'w'),
         block, 1, 0},
        {"blocks over several chunks, the last partial",
         std::string(chunk + block / 2, 'x') + test::pseudoRandomBytes(chunk) + "y", block, 3, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string stream = pbzxOf(c.data, chunk, c.blockSize);
        ASSERT_EQ(stream.substr(0, 4), "pbzx") << c.what;
        EXPECT_EQ(readBigEndian(stream, 4, 8), chunk) << c.what;
        auto chunks = pbzxChunks(stream);
        EXPECT_EQ(chunks.size(), c.chunks) << c.what;
        std::string joined;
        std::size_t storedChunks = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const auto& [raw, stored] = chunks[i];
            // Equal sizes are the format's only sign of a chunk kept uncompressed; there is no
            // separate flag.
            if (raw == stored.size()) {
                joined += stored; // stored as is: incompressible
                ++storedChunks;
                continue;
            }
            // An xz stream begins with the byte 0xFD followed by "7zXZ", hence the offset of one.
            ASSERT_EQ(stored.substr(1, 4), "7zXZ") << c.what << " chunk " << i;
            if (commandExists("xz")) {
                writeFile(dir / "chunk.xz", stored);
                auto result = runCommand({"xz", "-dc", (dir / "chunk.xz").string()});
                ASSERT_EQ(result.status, 0) << c.what << " chunk " << i;
                joined += result.outputText;
            }
        }
        EXPECT_EQ(storedChunks, c.storedChunks) << c.what;
        // Without the xz command the compressed chunks were never appended, so joined would be
        // incomplete.
        if (commandExists("xz")) {
            EXPECT_EQ(joined, c.data) << c.what;
        }
        std::string back;
        pbzxDecompress(memoryByteReader(stream), stringByteSink(back));
        EXPECT_EQ(back, c.data) << c.what;
    }
}

TEST(PbzxDecompress, RejectsDamagedStreams) {
    const std::string good = pbzxOf(std::string(300000, 'm') + "end", 128u << 10);
    // This is the lowest byte of the raw size, turning 131072 into 131073 while the data still
    // expands to 131072.
    std::string badSize = good;
    badSize[12 + 7] ^= 1; // the first chunk's raw size
    std::string badData = good;
    // The first chunk's data starts at 12 + 16 = 28, and an xz stream header takes 12 bytes, so
    // byte 40 is the first one after that header.
    badData[40] ^= 0x55;
    std::string hugeChunk = good;
    // The fourth byte of a big-endian 64-bit size counts units of 4 GiB, so 0x7f announces 508
    // GiB.
    hugeChunk[12 + 3] = 0x7f;
    // Twenty bytes cover the stream header and the first chunk's raw size, but not its stored
    // size.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"bad magic", "pbzy" + good.substr(4)},
        {"truncated chunk header", good.substr(0, 20)},
        {"truncated chunk", good.substr(0, good.size() - 10)},
        {"raw size mismatch", badSize},
        {"damaged xz data", badData},
        {"chunk too large", hugeChunk},
    };
    for (const auto& c : cases)
        EXPECT_THROW(pbzxDecompress(memoryByteReader(c.bytes), [](std::string_view) {}), PkgError)
            << c.what;
}

TEST(Gunzip, ReadsThePayloadsOfAppleMadePackages) {
    CW_NEED_FIXTURES();
    for (const char* name : {"relic-dummy.pkg", "munkitools-2.8.1.2847.pkg"}) {
        XarReader reader = XarReader::open(test::fixturesDir() / name);
        // Counting payloads, and entries within each, keeps the test from passing when nothing was
        // found to read.
        int payloads = 0;
        for (const XarEntry& entry : reader.entries()) {
            if (entry.name != "Payload" && entry.name != "Scripts")
                continue;
            ++payloads;
            std::string compressed = reader.readAll(entry);
            std::string archive;
            gunzip(memoryByteReader(compressed), stringByteSink(archive));
            CpioReader cpio(memoryByteReader(archive));
            int entries = 0;
            while (auto cpioEntry = cpio.next()) {
                ++entries;
                cpio.readData([](std::string_view) {});
            }
            EXPECT_GT(entries, 0) << name << ": " << entry.path;
        }
        EXPECT_GT(payloads, 0) << name;
    }
}

} // namespace
} // namespace cw::pkg
