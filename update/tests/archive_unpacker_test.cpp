/*
 * Builds small archives in memory, unpacks them into a fresh temporary folder and checks what
 * arrived, which refusal came and that nothing landed beside that folder. The fixture makes a root
 * with the folder "into" for each of its tests; unpack() runs ArchiveUnpacker there and turns a
 * thrown UnpackError into its kind, so a test compares one value, and outside() lists what reached
 * the root instead. The archives are application(), a well-formed bundle, plus the entries under
 * test. The last test does without the fixture and reads single files through readSmallFileAt().
 */
#include "update/tests/support/archive_writer.h"
#include "update/unpack/archive_unpacker.h"
#include "update/unpack/folder_descriptor.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cw::update::ArchiveFormat;
using cw::update::ArchiveUnpacker;
using cw::update::UnpackError;
using cw::update::test::ArchiveEntry;
using cw::update::test::TestArchiveFormat;
using cw::update::test::writeArchive;
using Type = ArchiveEntry::Type;

// Only App.app/ has a folder entry, so the unpacker has to make Contents, MacOS and Versions/A
// itself. Contents/lib reaches its file through two links: Versions/Current/lib, where Current is
// A, gives Versions/A/lib.
std::vector<ArchiveEntry> application() {
    return {{"App.app/", Type::folder, "", 0755},
            {"App.app/Contents/Info.plist", Type::file, "<plist/>"},
            {"App.app/Contents/MacOS/run", Type::file, "#!/bin/sh\n", 0755},
            {"App.app/Contents/Versions/A/lib", Type::file, "lib"},
            {"App.app/Contents/Versions/Current", Type::link, "A"},
            {"App.app/Contents/lib", Type::link, "Versions/Current/lib"}};
}

// Plain and gzipped tar both map to tar, so the unpacker has to recognise the gzip layer without
// being told.
ArchiveFormat readerFormat(TestArchiveFormat format) {
    return format == TestArchiveFormat::zip ? ArchiveFormat::zip : ArchiveFormat::tar;
}

class ArchiveUnpackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp() puts the chosen name in place of the X's.
        char pattern[] = "/tmp/cw-unpacker-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directory(m_root / "into");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Unpacks into <root>/into; the refusal's kind, or none.
    std::optional<UnpackError::Kind> unpack(const std::string& bytes, ArchiveFormat format,
                                            cw::update::UnpackOptions options = {}) {
        // The descriptor must stay open for the whole unpacking, as the unpacker is given only its
        // number. O_DIRECTORY makes the open fail on anything but a folder.
        const cw::update::Descriptor folder(
            ::open((m_root / "into").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        try {
            ArchiveUnpacker(folder.get(), std::move(options))
                .unpackMemory(bytes.data(), bytes.size(), format);
        } catch (const UnpackError& error) {
            // Other exception types pass through and fail the test, so none of them can be taken
            // for a refusal.
            return error.kind();
        }
        return std::nullopt;
    }

    // Everything beside <root>/into, which must stay empty of anything unpacked.
    [[nodiscard]] std::vector<std::string> outside() const {
        // Looks at the root's direct children only. An entry written to an absolute path does not
        // show up here, which is why that case has a check of its own.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_root))
            if (entry.path().filename() != "into")
                names.push_back(entry.path().filename().string());
        return names;
    }

    // One level above the unpacking folder, so an entry that climbs out by one step still lands
    // where outside() sees it and TearDown() removes it.
    fs::path m_root;
};

TEST_F(ArchiveUnpackerTest, UnpacksFilesFoldersAndLinksThatStayInside) {
    for (const auto format :
         {TestArchiveFormat::tar, TestArchiveFormat::tarGz, TestArchiveFormat::zip}) {
        auto entries = application();
        entries.push_back({"App.app/Contents/MacOS/setid", Type::file, "x", 06755});
        entries.push_back({"App.app/Contents/MacOS/shared", Type::file, "x", 0777});
        ASSERT_EQ(unpack(writeArchive(entries, format), readerFormat(format)), std::nullopt);
        const fs::path app = m_root / "into/App.app";
        // Opening this path follows both links, so reading "lib" proves that each of them was
        // written with a working target.
        std::ifstream lib(app / "Contents/lib");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lib), {}), "lib");
        EXPECT_TRUE(fs::is_symlink(app / "Contents/Versions/Current"));
        struct stat status {};
        ASSERT_EQ(::stat((app / "Contents/MacOS/setid").c_str(), &status), 0);
        // The mask keeps the set-id bits as well as the permissions: 06755 kept as it was would
        // show here as 06755, not 0755.
        EXPECT_EQ(status.st_mode & 07777, 0755u) << "set-id bits are dropped";
        ASSERT_EQ(::stat((app / "Contents/MacOS/shared").c_str(), &status), 0);
        // 0777 loses the write bits of group and others (022), which leaves 0755.
        EXPECT_EQ(status.st_mode & 07777, 0755u) << "nothing writable by others";
        EXPECT_TRUE(outside().empty());
        // The next format unpacks into the same folder; files left from this one could satisfy its
        // checks.
        fs::remove_all(app);
    }
}

TEST_F(ArchiveUnpackerTest, RefusesWhatCouldReachOrExposeAnythingOutsideTheFolder) {
    // The extra entries follow a complete application(), so they alone can bring the refusal. The
    // zip exception below looks only at the first of them, so a device, fifo or hard link has to
    // stand first.
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> extra;
        UnpackError::Kind kind;
    };
    // A link is judged by where it leads once other links are followed, not by its text. With a
    // pointing to ".", the target a/../.. of App.app/x reads as the unpacking folder, but a is
    // App.app, so two steps up end in the root above it. For l, c/d/../../.. also reads as the
    // unpacking folder until c, which comes later, turns out to be "."; what remains, d/../../..,
    // is one level too high. A link's verdict can therefore depend on entries after it. The link
    // up stays inside, yet writing through it is refused.
    const Case cases[] = {
        {"character device",
         {{"App.app/rng", Type::characterDevice}},
         UnpackError::Kind::notAllowed},
        {"block device", {{"App.app/disk", Type::blockDevice}}, UnpackError::Kind::notAllowed},
        {"fifo", {{"App.app/pipe", Type::fifo}}, UnpackError::Kind::notAllowed},
        {"dot-dot", {{"App.app/../../escaped", Type::file, "x"}}, UnpackError::Kind::outside},
        {"absolute", {{"/tmp/cw-unpacker-absolute", Type::file, "x"}}, UnpackError::Kind::outside},
        {"link climbing out",
         {{"App.app/out", Type::link, "../.."}},
         UnpackError::Kind::linkOutside},
        {"absolute link", {{"App.app/etc", Type::link, "/etc"}}, UnpackError::Kind::linkOutside},
        {"link through another link",
         {{"App.app/a", Type::link, "."}, {"App.app/x", Type::link, "a/../.."}},
         UnpackError::Kind::linkOutside},
        {"later link changes an earlier one",
         {{"App.app/l", Type::link, "c/d/../../.."}, {"App.app/c", Type::link, "."}},
         UnpackError::Kind::linkOutside},
        {"link loop",
         {{"App.app/p", Type::link, "q"}, {"App.app/q", Type::link, "p"}},
         UnpackError::Kind::linkOutside},
        {"file written through a link",
         {{"App.app/up", Type::link, "Contents"}, {"App.app/up/evil", Type::file, "x"}},
         UnpackError::Kind::outside},
        {"hard link out",
         {{"App.app/passwd", Type::hardlink, "../../../etc/passwd"}},
         UnpackError::Kind::linkOutside},
        {"hard link to a link",
         {{"App.app/hard", Type::hardlink, "App.app/Contents/Versions/Current"}},
         UnpackError::Kind::notAllowed},
        {"named like the archive", {{"App.tar.gz", Type::file, "x"}}, UnpackError::Kind::reserved},
        {"named like its signature",
         {{"App.tar.gz.sig/x", Type::file, "x"}},
         UnpackError::Kind::reserved},
    };
    for (const auto format : {TestArchiveFormat::tar, TestArchiveFormat::zip}) {
        for (const Case& c : cases) {
            auto entries = application();
            entries.insert(entries.end(), c.extra.begin(), c.extra.end());
            cw::update::UnpackOptions options;
            options.reservedNames = {"App.tar.gz", "App.tar.gz.sig"};
            const auto refusal =
                unpack(writeArchive(entries, format), readerFormat(format), options);
            if (format == TestArchiveFormat::zip && !refusal &&
                (c.extra.front().type == Type::characterDevice ||
                 c.extra.front().type == Type::blockDevice || c.extra.front().type == Type::fifo ||
                 c.extra.front().type == Type::hardlink)) {
                // Zip has no such entries; what the writer made of them must be harmless.
                EXPECT_TRUE(outside().empty()) << c.name;
                // Clears what was unpacked, so that the next case starts without it.
                fs::remove_all(m_root / "into/App.app");
                continue;
            }
            EXPECT_EQ(refusal, c.kind)
                << c.name << (format == TestArchiveFormat::zip ? " zip" : "");
            EXPECT_TRUE(outside().empty()) << c.name;
            EXPECT_FALSE(fs::exists("/tmp/cw-unpacker-absolute")) << c.name;
            // A refusal may come after part of the archive was written, so the whole folder is
            // replaced. That works because unpack() opens it anew each time.
            fs::remove_all(m_root / "into");
            fs::create_directory(m_root / "into");
        }
    }
}

TEST_F(ArchiveUnpackerTest, TruncatedOrStoppedUnpackingIsAnError) {
    auto entries = application();
    entries.push_back({"App.app/Contents/big", Type::file, std::string(300000, 'b')});
    const std::string bytes = writeArchive(entries, TestArchiveFormat::tarGz);
    // Half of the gzipped bytes: the stream breaks off before its end, which must count as an
    // error, not as a shorter archive.
    EXPECT_EQ(unpack(bytes.substr(0, bytes.size() / 2), ArchiveFormat::tar),
              UnpackError::Kind::unreadable);
    EXPECT_EQ(unpack("not an archive", ArchiveFormat::zip), UnpackError::Kind::unreadable);
    cw::update::UnpackOptions options;
    // The archive is whole here, so the stop request is the only possible cause of the refusal.
    options.shouldStop = [] { return true; };
    EXPECT_EQ(unpack(bytes, ArchiveFormat::tar, options), UnpackError::Kind::stopped);
}

TEST(FolderDescriptor, SmallFileReadsOnlyBoundedRegularFiles) {
    char pattern[] = "/tmp/cw-small-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    std::ofstream(folder / "plist") << "12345";
    // Nothing ever writes to this fifo. A plain blocking open for reading would wait forever, so a
    // hang here means that the reader opened it that way.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // The link leads to a device without end. The expected failure is unreadable, not notRegular:
    // the link itself is refused, and what lies behind it is not examined.
    fs::create_symlink("/dev/zero", folder / "zero");
    const cw::update::Descriptor descriptor(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    using cw::update::SmallFileFailure;
    struct Case {
        const char* name;
        std::size_t limit;
        std::optional<SmallFileFailure> failure;
    };
    // The limit is inclusive: the five bytes of plist pass with limit 5 and are tooLarge with
    // limit 4.
    for (const Case& c :
         {Case{"plist", 5, std::nullopt}, Case{"plist", 4, SmallFileFailure::tooLarge},
          Case{"fifo", 100, SmallFileFailure::notRegular},
          Case{"zero", 100, SmallFileFailure::unreadable},
          Case{"missing", 100, SmallFileFailure::unreadable}}) {
        const auto file = cw::update::readSmallFileAt(descriptor.get(), c.name, c.limit);
        EXPECT_EQ(file.failure, c.failure) << c.name;
        if (!c.failure) {
            EXPECT_EQ(file.bytes, "12345");
        }
    }
    fs::remove_all(folder);
}

} // namespace
