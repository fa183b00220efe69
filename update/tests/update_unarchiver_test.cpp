/*
 * Builds small archives with libarchive, hands them to the unarchiver and checks both the reported
 * result and what is on disk afterwards. A list of entries goes through makeArchive() into a
 * folder that belongs to the running test; the fixture's unarchive() turns the completion callback
 * into a plain Result, and leftovers() tells what lies beside the archive. Loops reuse that one
 * folder, so a round has to remove its archive, and the unpacked application where there is one,
 * before the next begins.
 */
#include "update/tests/update_test_environment.h"
#include "update/update_unarchiver.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Default for both application() and unarchive(), so archive and expected host match unless a test
// passes another identifier.
constexpr const char* kIdentifier = "com.orvanegroup.update-tests";

// One member of an archive. makeArchive() looks at linkTarget first and at folder second; with
// neither set the entry is a regular file. The tests fill it by position, so the order of the
// fields matters.
struct Entry {
    std::string path;
    std::string contents;        // for files
    std::string linkTarget = {}; // makes a symbolic link
    bool folder = false;
    // Octal permission bits, which may include set-id bits such as 04755. Not used for links,
    // which get 0755.
    unsigned mode = 0644;
};

// The identifier is pasted in unescaped, so it must not contain characters that mean something in
// XML.
std::string infoPlist(const std::string& identifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string><key>CFBundleVersion</key><string>300</string></dict></plist>\n";
}

// A minimal bundle: its folder, the property list, a program with the set-user-id bit and a
// relative link that stays inside the bundle. Contents and Contents/MacOS have no entries of their
// own, so unpacking has to create them.
std::vector<Entry> application(const std::string& identifier = kIdentifier) {
    return {{"Update Tests.app/", "", "", true, 0755},
            {"Update Tests.app/Contents/Info.plist", infoPlist(identifier)},
            {"Update Tests.app/Contents/MacOS/run", "#!/bin/sh\n", "", false, 04755},
            {"Update Tests.app/Contents/Current", "", "MacOS"}};
}

// Writes an archive of `entries` in the format its name asks for.
void makeArchive(const fs::path& file, const std::vector<Entry>& entries) {
    struct archive* writer = archive_write_new();
    if (file.string().ends_with(".zip")) {
        archive_write_set_format_zip(writer);
    } else {
        // Gzip is a filter around the tar format, not a format of its own, so a compressed tar
        // needs both calls.
        archive_write_set_format_pax_restricted(writer);
        if (file.string().ends_with("gz"))
            archive_write_add_filter_gzip(writer);
    }
    // A failed fatal assertion leaves only this function: the failure is recorded, but the calling
    // test goes on.
    ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
    for (const Entry& item : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        if (!item.linkTarget.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.linkTarget.c_str());
            archive_entry_set_perm(entry, 0755);
        } else if (item.folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, item.mode);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, item.mode);
            // The size is part of the entry's header, so it has to be set before
            // archive_write_header().
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
        }
        archive_write_header(writer, entry);
        if (!item.contents.empty())
            archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as a zip's central directory; the file is
    // complete only after this.
    archive_write_close(writer);
    archive_write_free(writer);
}

// Gives each test a folder named after it, so that tests do not see each other's files. It is
// emptied before the test as well as after, which clears what an aborted run left behind.
class UpdateUnarchiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = ov::test::testHome() / "unarchive" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Keeps the completion's two arguments for checking after the callback has returned. Both are
    // empty until it has been called.
    struct Result {
        std::optional<fs::path> application;
        std::optional<ov::OVError> error;
    };

    Result unarchive(const fs::path& archive, const std::string& identifier = kIdentifier) {
        bool done = false;
        Result result;
        // The callback writes to this function's locals by reference, so the main queue is run
        // below until `done` is set, before they go out of scope.
        ov::OVUpdateUnarchiver::unarchive(
            archive, identifier, [] {},
            [&](const std::optional<fs::path>& application,
                const std::optional<ov::OVError>& error) {
                result = {application, error};
                done = true;
            });
        EXPECT_TRUE(ov::test::runMainQueueUntil([&] { return done; }));
        return result;
    }

    // Everything in the folder but the archive itself.
    std::vector<std::string> leftovers(const fs::path& archive) const {
        // The iterator does not descend: an unpacked bundle counts as one name, while a stray
        // working folder or hidden file next to it would be listed too.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            // Compares whole paths, which works because the tests build the archive's path from
            // m_folder as well.
            if (entry.path() != archive)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path m_folder;
};

TEST_F(UpdateUnarchiverTest, UnpacksZipAndTarArchivesNextToThem) {
    for (const char* name : {"App - 1.zip", "App - 1.tar.gz", "App - 1.TGZ", "App - 1.tar"}) {
        const fs::path archive = m_folder / name;
        makeArchive(archive, application());
        const Result result = unarchive(archive);
        ASSERT_FALSE(result.error) << name << ": " << result.error->failureReason();
        EXPECT_EQ(result.application, m_folder / "Update Tests.app") << name;
        EXPECT_EQ(ov::test::readFile(m_folder / "Update Tests.app/Contents/MacOS/run"),
                  "#!/bin/sh\n");
        struct stat status {};
        ASSERT_EQ(::stat((m_folder / "Update Tests.app/Contents/MacOS/run").c_str(), &status), 0);
        // The entry was stored as 04755. Masking with 07777 keeps the set-id and sticky bits in
        // the comparison; 0777 would hide a surviving 04000.
        EXPECT_EQ(status.st_mode & 07777, 0755u) << name << ": no set-id bits";
        // is_symlink() does not follow the link, so a copy of the MacOS folder in its place would
        // fail here.
        EXPECT_TRUE(fs::is_symlink(m_folder / "Update Tests.app/Contents/Current")) << name;
        EXPECT_EQ(leftovers(archive), std::vector<std::string>{"Update Tests.app"}) << name;
        // The next archive unpacks to the same name, so this round's result must not be there to
        // be mistaken for it.
        fs::remove_all(m_folder / "Update Tests.app");
        fs::remove(archive);
    }
}

TEST_F(UpdateUnarchiverTest, RefusesArchivesThatReachOutsideTheirFolderAndLeavesNothing) {
    struct Case {
        const char* name;
        Entry entry;
    };
    // Both dot-dot entries come down to one level above the unpacking folder. The relative link is
    // resolved from Update Tests.app/Contents: the first ".." is the bundle, the second the folder
    // that holds it, the third lies outside.
    const Case cases[] = {
        {"dot-dot", {"../escaped.txt", "x"}},
        {"dot-dot inside", {"Update Tests.app/../../escaped.txt", "x"}},
        {"absolute", {"/tmp/cw-update-absolute.txt", "x"}},
        {"link to the outside", {"Update Tests.app/Contents/out", "", "../../.."}},
        {"absolute link", {"Update Tests.app/Contents/etc", "", "/etc"}},
    };
    for (const auto* suffix : {".zip", ".tar.gz"}) {
        for (const Case& c : cases) {
            const fs::path archive = m_folder / (std::string("App") + suffix);
            std::vector<Entry> entries = application();
            // The bad entry follows a complete, valid application, so a refusal must also leave
            // none of the good entries behind.
            entries.push_back(c.entry);
            makeArchive(archive, entries);
            const Result result = unarchive(archive);
            ASSERT_TRUE(result.error) << c.name << suffix;
            EXPECT_EQ(result.error->description(), "The update could not be unarchived.");
            EXPECT_FALSE(result.application);
            EXPECT_TRUE(leftovers(archive).empty()) << c.name << suffix;
            // Where "../escaped.txt" would land if it were resolved from the archive's folder.
            EXPECT_FALSE(fs::exists(m_folder.parent_path() / "escaped.txt"));
            EXPECT_FALSE(fs::exists("/tmp/cw-update-absolute.txt"));
            fs::remove(archive);
        }
    }
}

TEST_F(UpdateUnarchiverTest, ATruncatedArchiveIsAnErrorAndLeavesNothing) {
    for (const char* name : {"App.zip", "App.tar.gz"}) {
        const fs::path archive = m_folder / name;
        std::vector<Entry> entries = application();
        entries.push_back({"Update Tests.app/Contents/Resources/big", std::string(200000, 'r')});
        makeArchive(archive, entries);
        // Half the file is gone: a zip loses the end of its central directory, and a gzip stream
        // stops in the middle.
        fs::resize_file(archive, fs::file_size(archive) / 2);
        const Result result = unarchive(archive);
        ASSERT_TRUE(result.error) << name;
        EXPECT_TRUE(leftovers(archive).empty()) << name;
        fs::remove(archive);
    }
}

TEST_F(UpdateUnarchiverTest, NeedsTheHostsApplicationAndAKnownType) {
    const fs::path archive = m_folder / "App.zip";
    // A sound archive whose bundle carries another identifier: unpacking alone is not enough, and
    // the foreign application must not stay behind.
    makeArchive(archive, application("com.example.someone-else"));
    Result result = unarchive(archive);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->failureReason(), "Could not find the unarchived application.");
    EXPECT_TRUE(leftovers(archive).empty());

    const fs::path unknown = m_folder / "App.tar.bz2";
    // This file stays in the folder, which is why leftovers() is not checked from here on.
    ov::test::writeFile(unknown, "whatever");
    result = unarchive(unknown);
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.application);

    result = unarchive(m_folder / "Missing.zip");
    ASSERT_TRUE(result.error);
    // Only a part of the reason is compared, so the text around it may vary.
    EXPECT_NE(result.error->failureReason().find("File does not exist"), std::string::npos);
}

} // namespace
