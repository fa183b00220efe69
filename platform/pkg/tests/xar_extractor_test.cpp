/*
 * Checks that unpacking a xar archive either gives the complete tree or leaves the target folder
 * as it was. Ordinary archives come from XarWriter; those with names it refuses are built from TOC
 * text by the small helpers at the top. Most failure tests follow one path: prepare a folder,
 * extract, compare the error code, then look for leftovers. The last two tests also cover
 * extraction into a folder that must not exist yet.
 */
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/tests/test_support.h"
#include "platform/pkg/xar_extractor.h"
#include "platform/pkg/xar_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace cw::pkg {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// Counts at every depth without following symlinked folders, so a link counts as one entry
// whatever it leads to.
std::size_t countEntries(const fs::path& folder) {
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it)
        ++count;
    return count;
}

// An archive whose TOC we write by hand, for names our writer refuses to produce.
XarReader handMadeArchive(const std::string& files, const std::string& heap) {
    const std::string toc = "<?xml version=\"1.0\"?><xar><toc>" + files + "</toc></xar>";
    return XarReader(ByteSource::fromBytes(test::handMadeXar(toc, heap), "hand.xar"));
}

std::string fileElement(const std::string& name, const std::string& type = "file",
                        const std::string& inner = "") {
    // The name goes in unescaped, so callers may pass only text that is valid in XML. The inner
    // text can hold data, a link target or further file elements, which is how nested entries are
    // made.
    return "<file id=\"1\"><name>" + name + "</name><type>" + type + "</type>" + inner + "</file>";
}

std::string dataOf(std::size_t offset, std::size_t length) {
    // Length and size are equal because the bytes are stored uncompressed; the offset counts from
    // the start of the heap.
    return "<data><offset>" + std::to_string(offset) + "</offset><length>" +
           std::to_string(length) + "</length><size>" + std::to_string(length) +
           "</size><encoding style=\"application/octet-stream\"/></data>";
}

TEST(XarExtractor, ExtractsEverythingWithModesAndSymlinks) {
    TempDir dir;
    {
        XarWriter writer(dir / "a.xar");
        XarAttributes script;
        script.mode = 04755; // set-id bits are dropped on extraction
        writer.addDirectory("Name.pkg", XarAttributes::directory(0500));
        writer.addFile("Name.pkg/Bom", "bom");
        writer.addFile("Name.pkg/Scripts", "scripts", script, XarEncoding::none);
        writer.addFile("Distribution", "dist");
        writer.addSymlink("link", "Distribution");
        writer.finish();
    }
    XarReader reader = XarReader::open(dir / "a.xar");
    fs::create_directory(dir / "out");
    extractXar(reader, dir / "out");
    EXPECT_EQ(readFile(dir / "out" / "Name.pkg" / "Bom"), "bom");
    EXPECT_EQ(readFile(dir / "out" / "Distribution"), "dist");
    EXPECT_EQ(fs::read_symlink(dir / "out" / "link"), "Distribution");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out" / "Name.pkg" / "Scripts").c_str(), &info), 0);
    // The mask drops the file type bits but keeps the set-id bits, so 04755 would show up here if
    // it had been applied unchanged.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((dir / "out" / "Name.pkg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0500u); // applied after its contents were written

    // Only the named entries (and the folders leading to them); unknown names are errors.
    fs::create_directory(dir / "some");
    extractXar(reader, dir / "some", {.names = {"Name.pkg/Bom"}});
    // The two entries are Name.pkg and Bom; Scripts, Distribution and link must not have been
    // written.
    EXPECT_EQ(countEntries(dir / "some"), 2u);
    EXPECT_THROW(extractXar(reader, dir / "some", {.names = {"PackageInfo"}}), PkgError);
}

TEST(XarExtractor, NeverReplacesOrWritesThroughWhatIsThere) {
    TempDir dir;
    {
        XarWriter writer(dir / "a.xar");
        writer.addFile("first", "1");
        writer.addFile("Name.pkg/Bom", "bom");
        writer.finish();
    }
    XarReader reader = XarReader::open(dir / "a.xar");
    fs::create_directories(dir / "elsewhere");

    // The expected code depends on what is blocked. A file or link where the archive needs a
    // folder gives unsafeEntry, while anything in the place of a file gives alreadyExists. A real
    // folder that is already there is no error, as the second and fourth cases get as far as Bom.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        PkgErrorCode code;
    } cases[] = {
        {"an existing file", [](const fs::path& out) { writeFile(out / "Name.pkg", "file"); },
         PkgErrorCode::unsafeEntry},
        {"an existing file of the same name",
         [](const fs::path& out) {
             fs::create_directory(out / "Name.pkg");
             writeFile(out / "Name.pkg" / "Bom", "mine");
         },
         PkgErrorCode::alreadyExists},
        {"a symlink to a folder elsewhere",
         [&](const fs::path& out) {
             fs::create_directory_symlink(dir / "elsewhere", out / "Name.pkg");
         },
         PkgErrorCode::unsafeEntry},
        {"a dangling symlink in a file's place",
         [&](const fs::path& out) {
             fs::create_directory(out / "Name.pkg");
             fs::create_symlink(dir / "elsewhere" / "planted", out / "Name.pkg" / "Bom");
         },
         PkgErrorCode::alreadyExists},
    };
    int index = 0;
    for (const auto& c : cases) {
        const fs::path out = dir / ("out" + std::to_string(index++));
        fs::create_directory(out);
        c.prepare(out);
        // The count is taken after prepare, so it includes what the case planted: 1 entry when
        // only Name.pkg is in the way, 2 when Bom lies inside it.
        const std::size_t before = countEntries(out);
        try {
            extractXar(reader, out);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PkgError& error) {
            EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.what();
        }
        // "first" was extracted before the failure and has been removed again.
        EXPECT_EQ(countEntries(out), before) << c.what;
        // A file here would mean that extraction had followed one of the links out of the target
        // folder.
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << c.what;
    }
}

TEST(XarExtractor, RefusesUnsafeNamesAndLeavesNothing) {
    // Four bytes, matching the length that dataOf(0, 4) records, so the data is valid and only the
    // name can be the cause of the error.
    const std::string payload = "evil";
    const struct {
        const char* what;
        std::string files;
    } cases[] = {
        {"parent folder", fileElement("..", "file", dataOf(0, 4))},
        {"nested parent folder", "<file id=\"1\"><name>a</name><type>directory</type>" +
                                     fileElement("..", "file", dataOf(0, 4)) + "</file>"},
        {"absolute name", fileElement("/tmp/evil", "file", dataOf(0, 4))},
        {"slash inside a name", fileElement("a/../../evil", "file", dataOf(0, 4))},
        {"empty name", fileElement("", "file", dataOf(0, 4))},
        {"dot", fileElement(".", "directory")},
        {"file through an archived symlink",
         fileElement("link", "symlink", "<link type=\"directory\">/tmp</link>") +
             "<file id=\"2\"><name>link</name><type>directory</type>" +
             fileElement("evil", "file", dataOf(0, 4)) + "</file>"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        XarReader reader = handMadeArchive(c.files, payload);
        // Each case starts with a new, empty folder, which is removed below so that one case
        // cannot affect the next.
        fs::create_directory(dir / "out");
        try {
            extractXar(reader, dir / "out");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PkgError& error) {
            EXPECT_EQ(error.code(), PkgErrorCode::unsafeEntry) << c.what << ": " << error.what();
        }
        // In the symlink case the link itself is a valid entry that comes before the bad one, so
        // it must not remain either.
        EXPECT_TRUE(fs::is_empty(dir / "out")) << c.what;
        fs::remove_all(dir / "out");
    }
    // Two cases could end up at this path: the absolute name, and the file placed below a link to
    // /tmp. The check needs a machine where the file does not exist beforehand.
    EXPECT_FALSE(fs::exists("/tmp/evil"));
}

TEST(XarExtractor, LeavesNoFileBehindWhenAChecksumFails) {
    TempDir dir;
    {
        XarWriter writer(dir / "a.xar");
        writer.addFile("good", "fine");
        // Stored uncompressed, so a flipped bit still gives 10000 readable bytes and only the
        // checksum can reveal it.
        writer.addFile("bad", std::string(10000, 'b'), {}, XarEncoding::none);
        writer.finish();
    }
    std::string bytes = readFile(dir / "a.xar");
    bytes[bytes.size() - 10] ^= 1; // inside "bad", the last file in the heap
    writeFile(dir / "a.xar", bytes);
    // Opening must still succeed, since the TOC is intact; the damage shows only when the data of
    // "bad" is read.
    XarReader reader = XarReader::open(dir / "a.xar");

    fs::create_directory(dir / "out");
    EXPECT_THROW(extractXar(reader, dir / "out"), PkgError);
    EXPECT_TRUE(fs::is_empty(dir / "out"));

    // The same failure with a folder that extraction has to create: the folder must not appear at
    // all, not even empty.
    EXPECT_THROW(extractXarToNewFolder(reader, dir / "new"), PkgError);
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(countEntries(dir.path()), 2u); // a.xar and out: no staging folder left
}

TEST(XarExtractor, NewFolderMustNotExist) {
    TempDir dir;
    {
        XarWriter writer(dir / "a.xar");
        writer.addFile("Distribution", "dist");
        writer.finish();
    }
    XarReader reader = XarReader::open(dir / "a.xar");
    fs::create_directory(dir / "taken");
    // A plain EXPECT_THROW would accept any PkgError, so the error is caught to compare its code.
    try {
        extractXarToNewFolder(reader, dir / "taken");
        ADD_FAILURE() << "no error";
    } catch (const PkgError& error) {
        EXPECT_EQ(error.code(), PkgErrorCode::alreadyExists);
    }
    EXPECT_TRUE(fs::is_empty(dir / "taken"));
    // The same reader is used again, so a refused extraction must leave it usable.
    extractXarToNewFolder(reader, dir / "new");
    EXPECT_EQ(readFile(dir / "new" / "Distribution"), "dist");
}

} // namespace
} // namespace cw::pkg
