/*
 * Tests the cpio writer and reader on a real folder tree, on sizes at the format's limit and on
 * archives damaged at chosen offsets. The tree is built on disk, archived into a string with a
 * fixed time, then read back and compared with the disk entry by entry. Where a cpio command
 * exists, it lists and extracts the same archive as an independent check. Failure tests look at
 * error codes and subjects, and at whether a failed writer or reader stays failed.
 */
#include "platform/pkg/cpio_reader.h"
#include "platform/pkg/cpio_writer.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/tests/test_support.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace cw::pkg {
namespace {

using test::commandExists;
using test::readFile;
using test::runCommand;
using test::TempDir;
using test::writeFile;

struct TreeFile {
    std::string path; // relative to the root
    std::string contents;
    unsigned mode;
};

// A payload tree with the shapes that matter: nesting, dotfiles, UTF-8, an empty file, a file
// larger than the readers' buffers, a symlink, an empty folder and names whose byte order differs
// from a plain string sort of full paths ("a-b" sorts before "a/…" as a string, after "a" here).
void makeTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "a" / "deep" / "er" / "est");
    fs::create_directories(root / "a-b");
    fs::create_directories(root / "empty folder");
    writeFile(root / "a" / "deep" / "er" / "est" / "leaf.txt", "leaf");
    writeFile(root / "a" / ".hidden", "dot");
    writeFile(root / "a-b" / "x", "x");
    writeFile(root / "zero", "");
    writeFile(root / "Grüße ☃", "utf-8");
    writeFile(root / "big.bin", test::pseudoRandomBytes(300000, 3));
    // The target is relative to the link's own folder, and exactly this text is expected back from
    // the archive.
    fs::create_symlink("a/.hidden", root / "link");
    ::chmod((root / "zero").c_str(), 0600);
    ::chmod((root / "a").c_str(), 0750);
}

// Siblings are in byte order, and a folder's whole subtree comes before its next sibling. Since
// "-" (0x2D) precedes "/" (0x2F), sorting full paths would put "./a-b" ahead of "./a/.hidden". "G"
// precedes "a" because capitals have lower byte values.
const std::vector<std::string> kExpectedOrder = {".",
                                                 "./Grüße ☃",
                                                 "./a",
                                                 "./a/.hidden",
                                                 "./a/deep",
                                                 "./a/deep/er",
                                                 "./a/deep/er/est",
                                                 "./a/deep/er/est/leaf.txt",
                                                 "./a-b",
                                                 "./a-b/x",
                                                 "./big.bin",
                                                 "./empty folder",
                                                 "./link",
                                                 "./zero"};

std::string archiveOfTree(const std::filesystem::path& root) {
    std::string archive;
    CpioWriter writer(stringByteSink(archive));
    writeCpioTree(root, writer, {.modificationTime = 1600000000});
    return archive;
}

TEST(CpioWriter, WritesATreeInOrderWithRootOwnerAndReadsBack) {
    TempDir dir;
    makeTree(dir / "root");
    const std::string archive = archiveOfTree(dir / "root");
    // The archive is padded to whole 512-byte records.
    EXPECT_EQ(archive.size() % 512, 0u);

    CpioReader reader(memoryByteReader(archive));
    std::vector<std::string> order;
    // Inode numbers are expected to run 1, 2, 3 in archive order, independent of the numbers on
    // disk.
    std::uint64_t inode = 0;
    while (auto entry = reader.next()) {
        order.push_back(entry->path);
        EXPECT_EQ(entry->uid, 0u);
        EXPECT_EQ(entry->gid, 0u);
        EXPECT_EQ(entry->inode, ++inode) << entry->path;
        EXPECT_EQ(entry->modificationTime, 1600000000);
        const std::filesystem::path onDisk = dir / "root" / entry->path;
        // lstat describes the link itself; stat would follow it and report the mode of a/.hidden.
        // The comparison covers the type bits as well as the permissions.
        struct stat info {};
        ASSERT_EQ(::lstat(onDisk.c_str(), &info), 0) << entry->path;
        EXPECT_EQ(entry->mode, info.st_mode) << entry->path;
        switch (entry->type) {
        case CpioEntryType::file:
            EXPECT_EQ(reader.readData(), readFile(onDisk)) << entry->path;
            break;
        case CpioEntryType::symlink:
            EXPECT_EQ(entry->linkTarget, "a/.hidden");
            break;
        case CpioEntryType::directory:
            break; // data (none) is skipped by next()
        default:
            ADD_FAILURE() << entry->path;
        }
    }
    EXPECT_EQ(order, kExpectedOrder);
}

TEST(CpioWriter, ArchivesPassGnuCpio) {
    if (!commandExists("cpio"))
        GTEST_SKIP() << "cpio not installed";
    TempDir dir;
    makeTree(dir / "root");
    writeFile(dir / "payload.cpio", archiveOfTree(dir / "root"));

    auto listing = runCommand({"cpio", "-itv"}, {.inputFile = dir / "payload.cpio"});
    ASSERT_EQ(listing.status, 0) << listing.outputText;
    // No path in the archive contains "root", so a match can only come from the owner columns.
    EXPECT_NE(listing.outputText.find("root"), std::string::npos); // owner name column
    for (const std::string& path : kExpectedOrder)
        EXPECT_NE(listing.outputText.find(path), std::string::npos) << path;

    std::filesystem::create_directory(dir / "out");
    // The folder is passed as $1, with "sh" filling $0, so the shell never parses the path as
    // code. cpio extracts into its current folder, hence the cd first; if that fails, && stops the
    // command.
    auto extraction = runCommand({"sh", "-c", "cd \"$1\" && cpio -idm --no-absolute-filenames",
                                  "sh", (dir / "out").string()},
                                 {.inputFile = dir / "payload.cpio"});
    ASSERT_EQ(extraction.status, 0) << extraction.outputText;
    for (const char* file : {"a/deep/er/est/leaf.txt", "a/.hidden", "zero", "Grüße ☃", "big.bin"})
        EXPECT_EQ(readFile(dir / "out" / file), readFile(dir / "root" / file)) << file;
    EXPECT_EQ(std::filesystem::read_symlink(dir / "out" / "link"), "a/.hidden");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out" / "empty folder"));
}

// The size field has eleven octal digits, so the largest value it can express is 8^11 - 1 =
// 8,589,934,591 bytes. Only the announced size matters here, so the test never has to produce that
// much data.
TEST(CpioWriter, RefusesFilesOfEightGibibytesAndWrongSizes) {
    std::string archive;
    CpioWriter big(stringByteSink(archive));
    EXPECT_NO_THROW(big.beginFile("./just-fits", 0644, 0, kCpioMaxFileSize));
    CpioWriter tooBig(stringByteSink(archive));
    try {
        tooBig.beginFile("./huge", 0644, 0, kCpioMaxFileSize + 1);
        ADD_FAILURE() << "no error";
    } catch (const PkgError& error) {
        EXPECT_EQ(error.code(), PkgErrorCode::tooLarge);
        EXPECT_EQ(error.subject(), "./huge");
    }
    // A refused header is not recoverable: the same writer must not be able to finish an archive
    // afterwards.
    EXPECT_THROW(tooBig.finish(), PkgError); // failed for good

    // Too little data can only be noticed when the file is ended: 5 of 10 bytes. Too much is
    // refused by the write itself: 3 bytes against 2 announced.
    CpioWriter shortFile(stringByteSink(archive));
    shortFile.beginFile("./short", 0644, 0, 10);
    shortFile.write("12345");
    EXPECT_THROW(shortFile.endFile(), PkgError);
    CpioWriter longFile(stringByteSink(archive));
    longFile.beginFile("./long", 0644, 0, 2);
    EXPECT_THROW(longFile.write("123"), PkgError);
}

TEST(CpioWriter, RefusesSpecialFilesInATree) {
    TempDir dir;
    std::filesystem::create_directory(dir / "root");
    // A FIFO is neither a file, a folder nor a link, and mkfifo needs no special privileges.
    ASSERT_EQ(::mkfifo((dir / "root" / "fifo").c_str(), 0644), 0);
    std::string archive;
    CpioWriter writer(stringByteSink(archive));
    try {
        writeCpioTree(dir / "root", writer);
        ADD_FAILURE() << "no error";
    } catch (const PkgError& error) {
        EXPECT_EQ(error.code(), PkgErrorCode::invalidArgument);
        // The error names the path on disk, whereas beginFile above reports the archive path it
        // was given.
        EXPECT_EQ(error.subject(), (dir / "root" / "fifo").string());
    }
}

TEST(CpioReader, RejectsCorruptArchives) {
    std::string good;
    {
        CpioWriter writer(stringByteSink(good));
        writer.addDirectory(".", 0755, 0);
        writer.addFile("./file", 0644, 0, "contents");
        writer.finish();
    }
    // Works on a copy, so the damage from one case never reaches another.
    auto withByte = [&](std::size_t offset, char value) {
        std::string bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // The first entry is a 76-byte header plus "." and its terminating NUL, with no data because
    // it is a folder.
    const std::size_t secondHeader = 76 + 2;
    // Offsets count from the second header at 78. Its name size is the six digits at 59 and its
    // file size the eleven at 65. The name starts at 78 + 76 = 154 and takes 7 bytes with its NUL;
    // the 8 bytes of contents run from 161 to 168. Cutting at 169 therefore removes just the
    // trailer, and 777777 in octal claims a name of 262143 bytes.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty input", ""},
        {"truncated header", good.substr(0, 40)},
        {"truncated name", good.substr(0, secondHeader + 76 + 3)},
        {"truncated data", good.substr(0, secondHeader + 76 + 7 + 4)},
        {"no trailer", good.substr(0, secondHeader + 76 + 7 + 8)},
        {"bad magic", withByte(0, '1')},
        {"non-octal digit", withByte(secondHeader + 70, '9')},
        {"name size zero",
         withByte(secondHeader + 59 + 5, '0').replace(secondHeader + 59, 6, "000000")},
        {"name size huge", std::string(good).replace(secondHeader + 59, 6, "777777")},
        {"name not terminated", withByte(secondHeader + 76 + 6, 'x')},
    };
    for (const auto& c : cases) {
        CpioReader reader(memoryByteReader(c.bytes));
        try {
            // Damage may surface in next() or only while data is read, so the loop drives both
            // until one throws. Reaching the end normally counts as a failure.
            while (reader.next())
                reader.readData([](std::string_view) {});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PkgError& error) {
            EXPECT_EQ(error.code(), PkgErrorCode::corruptArchive) << c.what << ": " << error.what();
        }
        // After an error the reader must keep throwing; returning an empty result would look like
        // a normal end of archive.
        EXPECT_THROW(reader.next(), PkgError) << c.what << ": stays failed";
    }
}

} // namespace
} // namespace cw::pkg
