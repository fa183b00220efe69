/*
 * Checks the xar writer by writing archives into temporary folders and reading them back with
 * XarReader and, in some tests, with the bsdtar and 7zz commands. Several tests share one sample
 * archive: writeSample builds it from sampleFiles, and the checks call sampleFiles again for the
 * expected contents, so the list must come out the same on each call. Other tests build small
 * archives of their own for signature slots, refused paths, replacement of the destination and
 * large tables of contents. The destination is read only after finish() has returned.
 */
#include "platform/pkg/digest.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/tests/test_support.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace cw::pkg {
namespace {

using test::commandExists;
using test::readFile;
using test::runCommand;
using test::TempDir;

// One file to write and the values to compare it with afterwards. The encoding is what the writer
// is asked to use; the round trip sees it again as the MIME type in the entry.
struct FileCase {
    std::string path;
    std::string contents;
    XarEncoding encoding;
};

// The shapes packages hold: an empty file, dotfiles, UTF-8 names, deep folders, a file that
// compresses well and one larger than the writer's chunk that does not.
std::vector<FileCase> sampleFiles() {
    // Grows to "d1/d2/.../d12", so the leaf sits under twelve folders that are not added
    // explicitly and that the writer has to make itself.
    std::string deep = "d1";
    for (int i = 2; i <= 12; ++i)
        deep += "/d" + std::to_string(i);
    // The random payload is 3 << 20 = 3145728 bytes from the fixed seed 7, so that the copy
    // written and the copy compared later are equal.
    return {
        {"Distribution", "<installer-gui-script/>\n", XarEncoding::zlib},
        {"empty", "", XarEncoding::zlib},
        {"empty-stored", "", XarEncoding::none},
        {".hidden", "dot", XarEncoding::zlib},
        {"Résumé ☃.txt", "utf-8 name", XarEncoding::zlib},
        {"A & <B>.pkg/PackageInfo", "<pkg-info/>", XarEncoding::zlib},
        {"A & <B>.pkg/Payload", test::pseudoRandomBytes(3 << 20, 7), XarEncoding::none},
        {deep + "/leaf", std::string(100000, 'x'), XarEncoding::zlib},
    };
}

// Writes the shared sample: one explicit folder, the sample files and a symlink. It finishes
// without a signer, which is why file data can follow the checksum directly.
void writeSample(const std::filesystem::path& archive) {
    XarWriter writer(archive);
    // A fixed time makes the creation-time text in the table of contents predictable.
    writer.setCreationTime(1700000000);
    // Added before the files inside it, and with 0700 instead of the 0755 of folders made on the
    // way, so a test can tell that the explicit mode survived.
    writer.addDirectory("A & <B>.pkg", XarAttributes::directory(0700));
    for (const FileCase& file : sampleFiles())
        writer.addFile(file.path, file.contents, {}, file.encoding);
    writer.addSymlink("link", "Distribution");
    writer.finish();
}

TEST(XarWriter, RoundTripsEntriesAttributesAndContents) {
    TempDir dir;
    const auto archive = dir / "sample.xar";
    writeSample(archive);

    XarReader reader = XarReader::open(archive);
    reader.verify();
    for (const FileCase& file : sampleFiles()) {
        const XarEntry* entry = reader.find(file.path);
        // An ASSERT, because the lines below dereference the entry; a missing path ends the test
        // here instead of crashing it.
        ASSERT_NE(entry, nullptr) << file.path;
        EXPECT_EQ(entry->type, XarEntryType::file);
        EXPECT_EQ(reader.readAll(*entry), file.contents) << file.path;
        ASSERT_TRUE(entry->data.has_value());
        EXPECT_EQ(entry->data->encoding, file.encoding == XarEncoding::zlib
                                             ? "application/x-gzip"
                                             : "application/octet-stream");
        // The extracted checksum covers the plain contents, so the same expectation holds for zlib
        // and for stored files.
        EXPECT_EQ(entry->data->extractedChecksum.digest, Digest::of(file.contents));
    }
    const XarEntry* component = reader.find("A & <B>.pkg");
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->type, XarEntryType::directory);
    EXPECT_EQ(component->mode, 0700u);
    EXPECT_EQ(reader.find("d1/d2/d3")->mode, 0755u); // made on the way
    const XarEntry* link = reader.find("link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->type, XarEntryType::symlink);
    EXPECT_EQ(link->linkTarget, "Distribution");
    // Algorithm 1 is SHA-1 in a xar header. Its digest is 20 bytes long, which gives the offset 20
    // expected for the first file below.
    EXPECT_EQ(reader.header().checksumAlgorithm, 1u);
    // 1700000000 seconds after the epoch is 22:13:20 UTC on 14 November 2023, so a writer that
    // used local time would fail here on most machines.
    EXPECT_NE(reader.tocXml().find("<creation-time>2023-11-14T22:13:20</creation-time>"),
              std::string::npos);

    // Unsigned: the first file's data follows the 20 checksum bytes; ids are in pre-order.
    EXPECT_EQ(reader.find("Distribution")->data->offset, 20u);
    // Starting at 0 with a strict comparison demands that the first id is at least 1 and that no
    // id repeats.
    std::uint64_t lastId = 0;
    for (const XarEntry& entry : reader.entries()) {
        EXPECT_GT(entry.id, lastId) << entry.path;
        lastId = entry.id;
    }
}

TEST(XarWriter, ArchivesPassIndependentReaders) {
    // Both tools are needed, as the test uses bsdtar to list and extract and 7zz to test and list.
    if (!commandExists("bsdtar") || !commandExists("7zz"))
        GTEST_SKIP() << "bsdtar or 7zz not installed";
    TempDir dir;
    const auto archive = dir / "sample.xar";
    writeSample(archive);

    auto listing = runCommand({"bsdtar", "-tf", archive.string()});
    ASSERT_EQ(listing.status, 0) << listing.outputText;
    // The order of the listing does not matter, and extra lines such as the folders and the link
    // are accepted; the loop below only asks that each sample path appears as a whole line.
    std::set<std::string> listed;
    std::istringstream lines(listing.outputText);
    for (std::string line; std::getline(lines, line);)
        listed.insert(line);
    for (const FileCase& file : sampleFiles())
        EXPECT_TRUE(listed.count(file.path)) << file.path << " missing from\n"
                                             << listing.outputText;

    const auto out = dir / "out";
    std::filesystem::create_directory(out);
    auto extraction = runCommand({"bsdtar", "-xf", archive.string(), "-C", out.string()});
    ASSERT_EQ(extraction.status, 0) << extraction.outputText;
    for (const FileCase& file : sampleFiles())
        EXPECT_EQ(readFile(out / file.path), file.contents) << file.path;
    // read_symlink returns the stored target without following it, so this checks the link itself
    // and not the file it points to.
    EXPECT_EQ(std::filesystem::read_symlink(out / "link"), "Distribution");

    // The exit status alone is not enough: 7zz can report a checksum mismatch as a mere warning,
    // so the text is searched as well.
    auto test = runCommand({"7zz", "t", archive.string()});
    EXPECT_EQ(test.status, 0) << test.outputText;
    EXPECT_NE(test.outputText.find("Everything is Ok"), std::string::npos) << test.outputText;
    EXPECT_EQ(test.outputText.find("WARNING"), std::string::npos) << test.outputText;
    auto list = runCommand({"7zz", "l", archive.string()});
    EXPECT_EQ(list.status, 0) << list.outputText;
    EXPECT_NE(list.outputText.find("Payload"), std::string::npos) << list.outputText;
}

// Flips one bit in a fresh copy of a good archive for each case and expects each available reader
// to object. The reader opened on the good archive stays alive throughout, since the payload
// reference points into it and supplies the offset.
TEST(XarWriter, CorruptingOneByteMakesEveryReaderFail) {
    TempDir dir;
    const auto archive = dir / "sample.xar";
    writeSample(archive);
    const std::string original = readFile(archive);
    XarReader reader = XarReader::open(archive);
    const XarEntry& payload = *reader.find("A & <B>.pkg/Payload");

    // Offsets are absolute positions in the archive. The compressed table of contents begins after
    // the 28-byte header, so adding half its length lands inside it. Entry offsets count from the
    // heap, so heapStart() is added, and 1000 more bytes still fall well within the 3 MiB payload.
    struct Case {
        const char* what;
        std::uint64_t offset;
    } cases[] = {
        {"a byte of the compressed TOC", 28 + reader.header().tocCompressedLength / 2},
        {"a byte of a stored file", reader.heapStart() + payload.data->offset + 1000},
    };
    for (const Case& c : cases) {
        // Starts again from the good bytes, so the damage of one case does not carry over into the
        // next.
        std::string bytes = original;
        // XOR with a nonzero mask changes the byte whatever its value was; 0x01 becomes 0x41, for
        // example.
        bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x40);
        const auto corrupt = dir / "corrupt.xar";
        test::writeFile(corrupt, bytes);

        // Opening and verifying are in one expression because the damage may be noticed at either
        // step.
        EXPECT_THROW(XarReader::open(corrupt).verify(), PkgError) << c.what;
        if (commandExists("bsdtar")) {
            const auto out = dir / "out";
            // Files extracted for the previous case would otherwise still be in the folder.
            std::filesystem::remove_all(out);
            std::filesystem::create_directory(out);
            auto result = runCommand({"bsdtar", "-xf", corrupt.string(), "-C", out.string()});
            EXPECT_NE(result.status, 0) << c.what << "\n" << result.outputText;
        }
        if (commandExists("7zz")) {
            // 7zz reports a TOC checksum mismatch only as a warning, so read what it says.
            auto result = runCommand({"7zz", "t", corrupt.string()});
            // Any one of these signs counts as a failure: a bad exit status, the missing success
            // line, or a warning or error in the text.
            bool failed = result.status != 0 ||
                          result.outputText.find("Everything is Ok") == std::string::npos ||
                          result.outputText.find("WARNING") != std::string::npos ||
                          result.outputText.find("ERROR") != std::string::npos;
            EXPECT_TRUE(failed) << c.what << "\n" << result.outputText;
        }
    }
}

// Follows the heap layout of a signed archive: 20 bytes of checksum, 256 for RSA, 9216 for CMS,
// then file data. Room is reserved before the checksum exists, and finish() calls the signer with
// the checksum to get the bytes that fill it.
TEST(XarWriter, ReservesSignatureSlotsAndSignsTheTocChecksum) {
    TempDir dir;
    const auto archive = dir / "signed.pkg";
    const std::vector<std::string> certificates = {"leaf-der", "intermediate-der", "root-der"};
    std::string seenChecksum;
    XarWriteResult result;
    {
        XarWriter writer(archive);
        writer.addFile("Distribution", "<installer-gui-script/>");
        writer.reserveSignatures(256, 9216, certificates);
        result = writer.finish([&](std::string_view checksum) {
            // Copies the bytes out of the view, so they can be compared after finish() has
            // returned.
            seenChecksum = checksum;
            return XarSignatures{std::string(256, 'R'), "cms-bytes"};
        });
    }
    EXPECT_EQ(result.rsaOffset, 20u);
    EXPECT_EQ(result.rsaSize, 256u);
    // The CMS slot starts where the RSA slot ends: 20 + 256 = 276.
    EXPECT_EQ(result.cmsOffset, 276u);
    EXPECT_EQ(result.cmsSize, 9216u);
    EXPECT_EQ(seenChecksum, result.tocChecksum);

    XarReader reader = XarReader::open(archive);
    reader.verify();
    EXPECT_EQ(reader.tocChecksum(), result.tocChecksum);
    EXPECT_EQ(reader.heapStart(), result.heapStart);
    // An ASSERT, because both elements are indexed below.
    ASSERT_EQ(reader.signatures().size(), 2u);
    const XarSignature& rsa = reader.signatures()[0];
    EXPECT_EQ(rsa.element, "signature");
    EXPECT_EQ(rsa.style, "RSA");
    EXPECT_EQ(rsa.offset, 20u);
    EXPECT_EQ(rsa.size, 256u);
    EXPECT_EQ(rsa.certificatesDER, certificates);
    const XarSignature& cms = reader.signatures()[1];
    EXPECT_EQ(cms.element, "x-signature");
    EXPECT_EQ(cms.style, "CMS");
    EXPECT_EQ(cms.offset, 276u);
    EXPECT_EQ(reader.readHeap(rsa.offset, rsa.size), std::string(256, 'R'));
    // Reads the whole reserved slot, not just the 9 bytes of "cms-bytes", so that the padding
    // after them can be checked too.
    std::string cmsSlot = reader.readHeap(cms.offset, cms.size);
    EXPECT_EQ(cmsSlot.substr(0, 9), "cms-bytes");
    EXPECT_EQ(cmsSlot.find_first_not_of('\0', 9), std::string::npos); // zero-padded
    // The slots push the first file to 20 + 256 + 9216 = 9492.
    EXPECT_EQ(reader.find("Distribution")->data->offset, 20u + 256u + 9216u);

    // Copying every entry into a new signed archive keeps the data byte for byte.
    const auto copy = dir / "copy.pkg";
    {
        // No signature slots are reserved on this writer, so the copy is expected to come out with
        // an empty signature list although its source has two.
        XarWriter writer(copy);
        for (const XarEntry& entry : reader.entries())
            writer.copyEntry(reader, entry);
        writer.finish();
    }
    XarReader copied = XarReader::open(copy);
    copied.verify();
    EXPECT_EQ(copied.readAll(*copied.find("Distribution")), "<installer-gui-script/>");
    EXPECT_TRUE(copied.signatures().empty());
}

TEST(XarWriter, RefusesBadPathsAndStaysFailed) {
    // Covers the empty path, absolute paths, dot components, empty components, control characters
    // and bytes that are not UTF-8. The explicit length 5 keeps the NUL inside the string; without
    // it the path would stop at "nul" and be a valid name.
    const std::vector<std::string> badPaths = {
        "",       "/etc/passwd", "../up", "a/../b", "a//b", "a/", "./a", std::string("nul\0x", 5),
        "bell\a", "bad\xff utf8"};
    TempDir dir;
    for (std::size_t i = 0; i < badPaths.size(); ++i) {
        // Numbered by case, since the bad paths themselves could not serve as file names.
        const auto archive = dir / ("bad" + std::to_string(i) + ".xar");
        XarWriter writer(archive);
        EXPECT_THROW(writer.addFile(badPaths[i], "x"), PkgError) << "case " << i;
        // The writer is now finished for good and leaves nothing behind.
        EXPECT_THROW(writer.addFile("fine", "x"), PkgError) << "case " << i;
        // After a refused entry, finish() must not publish an archive that lacks it.
        EXPECT_THROW(writer.finish(), PkgError) << "case " << i;
        EXPECT_FALSE(std::filesystem::exists(archive)) << "case " << i;
    }
    {
        // The block destroys the writer before the folder is checked for leftovers at the end; the
        // two blocks after it do the same.
        XarWriter writer(dir / "twice.xar");
        writer.addFile("same", "1");
        EXPECT_THROW(writer.addFile("same", "2"), PkgError);
    }
    {
        XarWriter writer(dir / "under-a-file.xar");
        // A path that already names a file cannot also serve as a folder for "file/child".
        writer.addFile("file", "1");
        EXPECT_THROW(writer.addFile("file/child", "2"), PkgError);
    }
    {
        XarWriter writer(dir / "unsigned.xar");
        // The signer returns 5 bytes for a slot of 256, and finish() has to reject that instead of
        // padding or accepting it.
        writer.reserveSignatures(256, 100, {});
        EXPECT_THROW(writer.finish([](std::string_view) {
            return XarSignatures{"short", ""};
        }),
                     PkgError);
    }
    // Nothing was put in place and no scratch files remain.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(XarWriter, ReplacesTheDestinationOnlyWhenFinished) {
    TempDir dir;
    const auto archive = dir / "out.pkg";
    // Known old contents show whether the destination was touched before finish().
    test::writeFile(archive, "previous");
    {
        XarWriter writer(archive);
        writer.addFile("a", "1");
        // Destroyed without finish(): the old file stays.
    }
    EXPECT_EQ(readFile(archive), "previous");
    {
        XarWriter writer(archive);
        writer.addFile("a", "1");
        writer.finish();
    }
    XarReader reader = XarReader::open(archive);
    EXPECT_EQ(reader.readAll(*reader.find("a")), "1");
    // One entry in the folder means that neither the abandoned writer nor the finished one left a
    // scratch file beside the archive.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// File data is written in place after room for the table of contents; a table that does not fit
// (hundreds of entries with checksums that do not compress) makes the writer move the data once.
// Either way every reader sees the same archive and no temporary file is left.
TEST(XarWriter, TablesOfContentsSmallAndTooLargeForTheirRoom) {
    if (!commandExists("bsdtar") || !commandExists("7zz"))
        GTEST_SKIP() << "bsdtar or 7zz not installed";
    // 1 and 3 files stand for a table that fits its room, 400 for one that does not.
    for (const int files : {1, 3, 400}) {
        SCOPED_TRACE(files);
        TempDir dir;
        const auto archive = dir / "out.pkg";
        std::map<std::string, std::string> contents;
        {
            XarWriter writer(archive);
            for (int i = 0; i < files; ++i) {
                // Spreads the files over at most seven folders, so file0 and file7 both land in
                // folder0 and folders are returned to after others were used.
                const std::string name =
                    "folder" + std::to_string(i % 7) + "/file" + std::to_string(i);
                // Sizes run from 100 bytes to 100 + 399 * 37 = 14863, and the seed differs per
                // file, so data that ended up under the wrong name or offset would not compare
                // equal.
                contents[name] = test::pseudoRandomBytes(100 + i * 37, static_cast<unsigned>(i));
                writer.addFile(name, contents[name], {},
                               i % 2 ? XarEncoding::zlib : XarEncoding::none);
            }
            writer.finish();
        }
        // Counted before the extraction folder is made, which would be a second entry.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
        XarReader reader = XarReader::open(archive);
        for (const auto& [name, bytes] : contents)
            EXPECT_EQ(reader.readAll(*reader.find(name)), bytes) << name;

        const auto out = dir / "extracted";
        std::filesystem::create_directory(out);
        auto extraction = runCommand({"bsdtar", "-xf", archive.string(), "-C", out.string()});
        ASSERT_EQ(extraction.status, 0) << extraction.errorText;
        for (const auto& [name, bytes] : contents)
            EXPECT_EQ(readFile(out / name), bytes) << name;
        auto check = runCommand({"7zz", "t", archive.string()});
        // Joins both output streams, so a warning is found whichever of them 7zz wrote it to.
        const std::string report = check.outputText + check.errorText;
        EXPECT_EQ(check.status, 0) << report;
        EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    }
}

} // namespace
} // namespace cw::pkg
