/*
 * Checks reading of xar archives: real packages from the fixtures folder, archives made by
 * XarWriter, and TOCs written by hand. Tests on good archives look entries up by path and compare
 * their attributes and contents, in one case from several threads at once. Tests on bad archives
 * change one thing at a time and expect a certain error code. They are split by when the error
 * must appear: damage to the archive is reported by opening or verify(), a wrong data record only
 * when that file is read.
 */
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/tests/test_support.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace cw::pkg {
namespace {

using test::fixturesDir;
using test::handMadeXar;
using test::readFile;
using test::TempDir;

TEST(XarReader, ReadsAndVerifiesEveryFixture) {
    // The macro returns from the function it stands in, so it has to be used directly in the test
    // body.
    CW_NEED_FIXTURES();
    int archives = 0;
    for (const auto& file : std::filesystem::directory_iterator(fixturesDir())) {
        const std::string extension = file.path().extension().string();
        if (extension != ".pkg" && extension != ".xar")
            continue;
        ++archives;
        XarReader reader = XarReader::open(file.path());
        EXPECT_NO_THROW(reader.verify()) << file.path();
        EXPECT_FALSE(reader.entries().empty()) << file.path();
        // A SHA-1 digest is 20 bytes long.
        EXPECT_EQ(reader.tocChecksum().size(), 20u) << file.path();
    }
    // Without a minimum the loop would also pass on a fixtures folder that holds no archives.
    EXPECT_GE(archives, 4);
}

TEST(XarReader, ReadsAProductArchiveMadeByApple) {
    CW_NEED_FIXTURES();
    XarReader reader = XarReader::open(fixturesDir() / "relic-dummy.pkg");
    const XarEntry* component = reader.find("com.sas.dummy.pkg");
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->type, XarEntryType::directory);
    EXPECT_EQ(component->mode, 0700u);
    for (const char* name : {"Bom", "Payload", "PackageInfo"}) {
        const XarEntry* entry = reader.find(std::string("com.sas.dummy.pkg/") + name);
        ASSERT_NE(entry, nullptr) << name;
        // Depth counts the folders above an entry, so a file directly inside the component folder
        // has depth 1.
        EXPECT_EQ(entry->depth, 1);
    }
    // Ids are not in pre-order in Apple's TOC (Distribution is id 5 but listed first).
    EXPECT_EQ(reader.entries().front().path, "Distribution");
    EXPECT_EQ(reader.entries().front().id, 5u);
    const std::string distribution = reader.readAll(*reader.find("Distribution"));
    EXPECT_NE(distribution.find("installer-gui-script"), std::string::npos);
    EXPECT_EQ(reader.find("com.sas.dummy.pkg/Payload")->data->encoding, "application/octet-stream");
}

TEST(XarReader, AcceptsAnEmptyFileWithoutDataAndStaleBytesAfterTheHeap) {
    CW_NEED_FIXTURES();
    XarReader container = XarReader::open(fixturesDir() / "homebrew-container.pkg");
    const XarEntry* empty = container.find("Naked/FAKE_PACKAGE_WATCH_OUT.txt");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->data.has_value());
    // An entry without data reads as empty text and is not an error.
    EXPECT_EQ(container.readAll(*empty), "");
    EXPECT_EQ(empty->mode, 0644u);
    EXPECT_EQ(empty->uid, 503u);
    EXPECT_EQ(empty->modificationTime, 1406989852); // 2014-08-02T14:30:52Z

    XarReader stale = XarReader::open(fixturesDir() / "homebrew-container.xar");
    EXPECT_EQ(stale.readAll(*stale.find("container")).size(), 17u);
}

TEST(XarReader, SeveralThreadsReadOneArchiveAtOnce) {
    TempDir dir;
    {
        XarWriter writer(dir / "a.xar");
        // Each file is filled with its own letter, 'a' to 'h', so data read from the wrong offset
        // cannot pass as the right file.
        for (int i = 0; i < 8; ++i)
            writer.addFile("file" + std::to_string(i),
                           std::string(200000, static_cast<char>('a' + i)));
        writer.finish();
    }
    // The shared reader is const and used without a lock, so find and readAll must be able to run
    // side by side on one object.
    const XarReader reader = XarReader::open(dir / "a.xar");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread also opens its own reader: TOC parsing runs concurrently too.
            const XarReader own = XarReader::open(dir / "a.xar");
            for (const XarReader* r : {&reader, &own})
                for (int i = 0; i < 8; ++i)
                    if (r->readAll(*r->find("file" + std::to_string(i))) ==
                        std::string(200000, static_cast<char>('a' + i)))
                        ++good;
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads read eight files through two readers each, 64 matches in all. A mismatch only
    // leaves the count short.
    EXPECT_EQ(good, 4 * 2 * 8);
}

// Wraps a data element in the smallest TOC with a single file "f". With an empty string the file
// has no data, and the TOC never has a checksum element.
std::string tocWithFile(const std::string& data) {
    return "<?xml version=\"1.0\"?><xar><toc><file id=\"1\"><name>f</name><type>file</type>" +
           data + "</file></toc></xar>";
}

TEST(XarReader, RejectsCorruptArchivesClearly) {
    TempDir dir;
    const auto good = dir / "good.xar";
    {
        XarWriter writer(good);
        writer.addFile("f", std::string(5000, 'a'));
        writer.finish();
    }
    const std::string bytes = readFile(good);
    std::string badMagic = bytes;
    badMagic[0] = 'X';
    std::string badVersion = bytes;
    // The version is the big-endian number in bytes 6 and 7, so this turns 1 into 2.
    badVersion[7] = 2;
    std::string hugeToc = bytes;
    // Bytes 8 to 15 hold the compressed TOC length. Setting the highest one gives a length far
    // beyond the end of the file, which must be refused before anything of that size is read or
    // allocated.
    hugeToc[8] = 0x7f;
    std::string tocLengthMismatch = bytes;
    // Byte 23 is the lowest byte of the uncompressed TOC length. The TOC still inflates, but its
    // size no longer agrees with the header.
    tocLengthMismatch[23] = static_cast<char>(tocLengthMismatch[23] + 1);
    std::string checksumMismatch = bytes;
    {
        XarReader reader = XarReader::open(good);
        // The reader is needed only to find where the heap begins, which depends on the size of
        // the compressed TOC.
        checksumMismatch[reader.heapStart() + 3] ^= 1; // a byte of the stored TOC checksum
    }

    // The cuts fall in different parts: 20 bytes end inside the 28-byte header, 40 bytes leave
    // only 12 of the TOC. In the overflow case the offset is the largest 64-bit number, so adding
    // the length 2 wraps round to 1, which would seem to fit the 5-byte heap. The last case names
    // a checksum algorithm in the header while its TOC has no checksum element.
    const struct {
        const char* what;
        std::string bytes;
        PkgErrorCode code;
    } cases[] = {
        {"empty file", "", PkgErrorCode::corruptArchive},
        {"truncated header", bytes.substr(0, 20), PkgErrorCode::corruptArchive},
        {"truncated TOC", bytes.substr(0, 40), PkgErrorCode::corruptArchive},
        {"bad magic", badMagic, PkgErrorCode::corruptArchive},
        {"bad version", badVersion, PkgErrorCode::corruptArchive},
        {"TOC length past the end", hugeToc, PkgErrorCode::corruptArchive},
        {"TOC length mismatch", tocLengthMismatch, PkgErrorCode::corruptArchive},
        {"TOC checksum mismatch", checksumMismatch, PkgErrorCode::corruptArchive},
        {"truncated heap", bytes.substr(0, bytes.size() - 100), PkgErrorCode::corruptArchive},
        {"TOC not XML", handMadeXar("<xar><toc>", ""), PkgErrorCode::corruptArchive},
        {"TOC without toc", handMadeXar("<xar/>", ""), PkgErrorCode::corruptArchive},
        {"data past the end",
         handMadeXar(tocWithFile("<data><offset>0</offset><length>10</length><size>10</size>"
                                 "</data>"),
                     "12345"),
         PkgErrorCode::corruptArchive},
        {"data offset overflowing",
         handMadeXar(tocWithFile("<data><offset>18446744073709551615</offset><length>2</length>"
                                 "<size>2</size></data>"),
                     "12345"),
         PkgErrorCode::corruptArchive},
        {"checksum without TOC checksum element", handMadeXar(tocWithFile(""), "", 1),
         PkgErrorCode::corruptArchive},
    };
    for (const auto& c : cases) {
        try {
            // Construction and verify() share one try block, so a case passes whichever of the two
            // reports the damage.
            XarReader reader(ByteSource::fromBytes(c.bytes, "case.xar"));
            reader.verify();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PkgError& error) {
            EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.what();
            // rfind with position 0 tests for a prefix: the error's subject must begin with the
            // name given to the byte source.
            EXPECT_EQ(error.subject().rfind("case.xar", 0), 0u) << c.what << ": " << error.what();
        }
    }
}

TEST(XarReader, RejectsDataThatDoesNotMatchItsRecord) {
    // The published SHA-1 of the three bytes that the heap holds in every case below.
    const std::string sha1OfAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const struct {
        const char* what;
        std::string data;
        std::string heap;
        PkgErrorCode code;
    } cases[] = {
        {"extracted checksum",
         "<data><offset>0</offset><length>3</length><size>3</size><encoding "
         "style=\"application/octet-stream\"/><extracted-checksum style=\"sha1\">" +
             std::string(40, '0') + "</extracted-checksum></data>",
         "abc", PkgErrorCode::corruptArchive},
        {"size larger than recorded",
         "<data><offset>0</offset><length>3</length><size>2</size></data>", "abc",
         PkgErrorCode::corruptArchive},
        {"size smaller than recorded",
         "<data><offset>0</offset><length>3</length><size>4</size></data>", "abc",
         PkgErrorCode::corruptArchive},
        {"zlib data that does not inflate",
         "<data><offset>0</offset><length>3</length><size>3</size><encoding "
         "style=\"application/x-gzip\"/></data>",
         "abc", PkgErrorCode::corruptArchive},
        {"unknown encoding",
         "<data><offset>0</offset><length>3</length><size>3</size><encoding "
         "style=\"application/x-bzip2\"/></data>",
         "abc", PkgErrorCode::unsupported},
        {"good data for comparison",
         "<data><offset>0</offset><length>3</length><size>3</size><archived-checksum "
         "style=\"SHA1\">" +
             sha1OfAbc + "</archived-checksum></data>",
         "abc", PkgErrorCode::ioFailure /* unused */},
    };
    // Construction stays outside the try block, as these archives must open normally; only reading
    // the file may fail.
    for (const auto& c : cases) {
        XarReader reader(ByteSource::fromBytes(handMadeXar(tocWithFile(c.data), c.heap)));
        const XarEntry& entry = *reader.find("f");
        // The one case that must succeed. It shows that the hand-made archive is readable, so the
        // other cases fail because of their changed field. It also has no encoding element, which
        // must read as plain bytes, and spells the checksum style in capitals.
        if (std::string(c.what) == "good data for comparison") {
            EXPECT_EQ(reader.readAll(entry), "abc");
            continue;
        }
        try {
            (void)reader.readAll(entry);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PkgError& error) {
            EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.what();
        }
    }
}

} // namespace
} // namespace cw::pkg
