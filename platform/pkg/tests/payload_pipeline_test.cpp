// The whole Payload path as packages carry it (folder -> cpio -> gzip or pbzx -> xar), read back
// only by independent tools: bsdtar takes the Payload out, gzip or xz decompress it, GNU cpio
// lists and extracts it.
#include "platform/pkg/big_endian.h"
#include "platform/pkg/cpio_writer.h"
#include "platform/pkg/gzip_parallel.h"
#include "platform/pkg/pbzx.h"
#include "platform/pkg/tests/test_support.h"
#include "platform/pkg/xar_writer.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace cw::pkg {
namespace {

using test::commandExists;
using test::readFile;
using test::runCommand;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// One payload to pack. The function gets a root folder that already exists and is empty; the name
// only labels failures.
struct TreeCase {
    const char* what;
    std::function<void(const fs::path&)> make;
};

// Each tree holds one shape that a writer or reader could get wrong. The empty payload adds
// nothing, so its listing must be just the root, ".".
std::vector<TreeCase> treeCases() {
    return {
        {"empty payload", [](const fs::path&) {}},
        {"deep tree",
         [](const fs::path& root) {
             fs::path deep = root;
             // Nests level0 to level29, so the listing holds 32 paths: the root, 30 folders and
             // the file at the bottom.
             for (int i = 0; i < 30; ++i)
                 deep /= "level" + std::to_string(i);
             fs::create_directories(deep);
             writeFile(deep / "bottom.txt", "bottom");
         }},
        {"dotfiles",
         [](const fs::path& root) {
             fs::create_directories(root / ".config");
             writeFile(root / ".config" / ".rc", "rc");
             writeFile(root / ".DS_Store", "ds");
         }},
        {"symlinks",
         [](const fs::path& root) {
             fs::create_directories(root / "App.app" / "Contents");
             writeFile(root / "App.app" / "Contents" / "Info.plist", "<plist/>");
             // The first link is relative and leads to a real folder, the second is absolute and
             // leads nowhere. Both must be packed as links; following them would duplicate
             // Contents or fail on the missing target.
             fs::create_symlink("App.app/Contents", root / "Contents link");
             fs::create_symlink("/nonexistent/absolute", root / "dangling");
         }},
        {"UTF-8 names",
         [](const fs::path& root) {
             fs::create_directories(root / "Données");
             writeFile(root / "Données" / "日本語.txt", "utf-8");
         }},
        {"zero-byte file", [](const fs::path& root) { writeFile(root / "empty", ""); }},
        {"file larger than the pbzx chunk",
         [](const fs::path& root) {
             // The loop stops at the first line that takes the text past the chunk size, so the
             // pbzx stream needs more than one chunk. The extra 4096 bytes reserved leave room for
             // that last line.
             std::string big;
             big.reserve(kPbzxDefaultChunkSize + 4096);
             for (int line = 0; big.size() <= kPbzxDefaultChunkSize; ++line)
                 big += "line " + std::to_string(line) + " of a large text file\n";
             writeFile(root / "large.txt", big);
         }},
    };
}

// Turns a cpio listing into a set, so the order of entries does not matter. Lines containing
// "blocks" are dropped in case cpio prints its block count, which means that no tree case may use
// that word in a path.
std::set<std::string> listedPaths(const std::string& output) {
    std::set<std::string> paths;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find("blocks") == std::string::npos)
            paths.insert(line);
    return paths;
}

// Builds the listing that cpio should give. The iterator does not report the root itself, so "."
// is put in first, and it does not descend into symlinked folders, so such a link counts as one
// path.
std::set<std::string> treePaths(const fs::path& root) {
    std::set<std::string> paths = {"."};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        paths.insert("./" + it->path().lexically_relative(root).string());
    return paths;
}

// Joins the chunks of a pbzx stream, decompressing each with xz.
std::string pbzxThroughXz(const std::string& stream, const fs::path& scratch) {
    std::string joined;
    // The stream header takes 12 bytes. Each chunk after it has a 16-byte header, the raw and the
    // stored length as big-endian 64-bit numbers, followed by the stored bytes. A chunk with 40
    // stored bytes therefore moves the position on by 56.
    std::size_t at = 12;
    while (at < stream.size()) {
        const std::uint64_t raw = readBigEndian(stream, at, 8);
        const std::uint64_t stored = readBigEndian(stream, at + 8, 8);
        const std::string bytes = stream.substr(at + 16, stored);
        at += 16 + stored;
        // Equal lengths mark a chunk that was stored without compression; xz would refuse its
        // bytes.
        if (raw == stored) {
            joined += bytes;
            continue;
        }
        writeFile(scratch, bytes);
        auto result = runCommand({"xz", "-dc", scratch.string()});
        // ASSERT_EQ cannot be used here, since it returns without a value and this function
        // returns a string.
        EXPECT_EQ(result.status, 0);
        joined += result.outputText;
    }
    return joined;
}

TEST(PayloadPipeline, IndependentToolsReadWhatWeWrite) {
    // All four tools are looked up before any work is done; the skip leaves the whole test, not
    // just this loop.
    for (const char* command : {"bsdtar", "gzip", "cpio", "xz"})
        if (!commandExists(command))
            GTEST_SKIP() << command << " not installed";

    for (const TreeCase& c : treeCases()) {
        TempDir dir;
        const fs::path root = dir / "root";
        fs::create_directory(root);
        c.make(root);

        std::string gzipped;
        {
            // The cpio writer feeds the gzip writer through its sink, so gzip is declared first
            // and outlives it. finish() has to follow the last byte of the tree, and the string is
            // used only after the scope has closed both writers.
            GzipParallelWriter gzip(stringByteSink(gzipped), {.threads = 3});
            CpioWriter cpio(gzip.sink());
            writeCpioTree(root, cpio);
            gzip.finish();
        }
        std::string pbzx;
        {
            // The same tree goes through the other compressor, so both payloads must later list
            // the same paths.
            PbzxWriter compressor(stringByteSink(pbzx), {.preset = 0, .threads = 2});
            CpioWriter cpio(compressor.sink());
            writeCpioTree(root, cpio);
            compressor.finish();
        }
        {
            XarWriter writer(dir / "component.pkg");
            // Both payloads are compressed already, so they go into the archive as they are.
            writer.addFile("Payload", gzipped, {}, XarEncoding::none);
            writer.addFile("PayloadPbzx", pbzx, {}, XarEncoding::none);
            writer.addFile("PackageInfo", "<pkg-info/>");
            writer.finish();
        }

        fs::create_directory(dir / "expanded");
        auto untar = runCommand(
            {"bsdtar", "-xf", (dir / "component.pkg").string(), "-C", (dir / "expanded").string()});
        ASSERT_EQ(untar.status, 0) << c.what << ": " << untar.outputText;

        // The path is passed as $1, so the shell never parses it, and the second "sh" only fills
        // $0. The status checked below is that of cpio, the last command of the pipe.
        auto listing = runCommand({"sh", "-c", "gzip -dc \"$1\" | cpio -it --quiet", "sh",
                                   (dir / "expanded" / "Payload").string()});
        ASSERT_EQ(listing.status, 0) << c.what << ": " << listing.outputText;
        EXPECT_EQ(listedPaths(listing.outputText), treePaths(root)) << c.what;

        // The chunks are joined into one plain cpio archive first, because an entry may run across
        // a chunk border.
        writeFile(dir / "from-pbzx.cpio",
                  pbzxThroughXz(readFile(dir / "expanded" / "PayloadPbzx"), dir / "chunk.xz"));
        auto pbzxListing =
            runCommand({"cpio", "-it", "--quiet"}, {.inputFile = dir / "from-pbzx.cpio"});
        ASSERT_EQ(pbzxListing.status, 0) << c.what << ": " << pbzxListing.outputText;
        EXPECT_EQ(listedPaths(pbzxListing.outputText), treePaths(root)) << c.what;

        // Extraction by GNU cpio gives back the same files.
        fs::create_directory(dir / "installed");
        // The shell changes folder before it opens $1, so the Payload path has to be absolute. The
        // flags extract, create missing folders and keep modification times, and the last option
        // keeps every name inside the target folder.
        auto install = runCommand({"sh", "-c",
                                   "cd \"$2\" && gzip -dc \"$1\" | cpio -idm --quiet "
                                   "--no-absolute-filenames",
                                   "sh", (dir / "expanded" / "Payload").string(),
                                   (dir / "installed").string()});
        ASSERT_EQ(install.status, 0) << c.what << ": " << install.outputText;
        for (auto it = fs::recursive_directory_iterator(root);
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::path copy = dir / "installed" / it->path().lexically_relative(root);
            // Links are tested first because is_regular_file() follows them: a link to a file
            // would otherwise be compared by content, and "Contents link" would be taken for a
            // folder.
            if (it->is_symlink()) {
                EXPECT_EQ(fs::read_symlink(copy), fs::read_symlink(it->path())) << copy;
            } else if (it->is_regular_file()) {
                EXPECT_EQ(readFile(copy), readFile(it->path())) << copy;
            } else {
                EXPECT_TRUE(fs::is_directory(copy)) << copy;
            }
        }
    }
}

} // namespace
} // namespace cw::pkg
