/*
 * Checks file system helpers against real entries in a temporary folder: kinds, sizes, free names,
 * the Trash, ancestry and valid file names. Tests that touch the disk share a fixture that gives
 * each its own folder. The Trash tests point XDG_DATA_HOME into that folder before their first
 * call, so the user's real Trash stays untouched. The last two tests work on paths and names
 * alone.
 */
#include "foundation/file_manager.h"
#include "foundation/tests/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ov::FileManager;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    // Gives access back to the folder one test locks, since the temporary folder is removed after
    // this and could not be emptied otherwise. In tests without that folder the call fails, which
    // is ignored.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(m_dir / "tree" / "locked", fs::perms::owner_all, ignored);
    }
    // Creates missing parent folders first, so a test can name a deep path directly.
    void write(const fs::path& path, size_t bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
    }
    // Must stay above m_dir: members are initialized in order of declaration, and m_dir reads this
    // one.
    ov::test::TempFolder m_folder{"file-manager"};
    // Resolving links in the temporary path lets later comparisons with resolved paths hold
    // exactly.
    fs::path m_dir = fs::canonical(m_folder.path());
};

TEST_F(FileManagerTest, TellsFoldersFromFilesFromNothing) {
    write(m_dir / "file", 1);
    fs::create_symlink(m_dir, m_dir / "link-to-folder");
    EXPECT_EQ(FileManager::fileExisting(m_dir.string()), FileManager::FileExistsType::directory);
    EXPECT_EQ(FileManager::fileExisting((m_dir / "file").string()),
              FileManager::FileExistsType::regular);
    // A link is judged by what it points to.
    EXPECT_EQ(FileManager::fileExisting((m_dir / "link-to-folder").string()),
              FileManager::FileExistsType::directory);
    EXPECT_EQ(FileManager::fileExisting((m_dir / "missing").string()),
              FileManager::FileExistsType::doesNotExist);
}

TEST_F(FileManagerTest, TotalSizeCountsTheTreeButNotInsideBundles) {
    const fs::path tree = m_dir / "tree";
    write(tree / "a.bin", 100);
    write(tree / ".hidden", 20);
    write(tree / "sub" / "deeper" / "b.bin", 3);
    write(tree / "Tool.app" / "Contents" / "MacOS" / "Tool", 5000);
    write(tree / "Notes.rtfd" / "TXT.rtf", 700);
    write(tree / "locked" / "secret", 9000);
    fs::create_directories(m_dir / "empty");
    if (::geteuid() != 0) // root reads every folder
        fs::permissions(tree / "locked", fs::perms::none);

    // 100 + 20 + 3 = 123: the hidden file counts, the 5000 and 700 bytes inside the two bundles do
    // not. The locked folder is passed over without failing the total; root can read it and gets
    // 9000 more.
    EXPECT_EQ(FileManager::totalFileSizeOfURL(tree),
              std::optional<std::int64_t>(::geteuid() != 0 ? 123 : 9123));
    EXPECT_EQ(FileManager::totalFileSizeOfURL(tree / "a.bin"), 100);
    EXPECT_EQ(FileManager::totalFileSizeOfURL(m_dir / "empty"), 0);
    EXPECT_EQ(FileManager::totalFileSizeOfURL(m_dir / "missing"), 0); // 0, not absent
    // A bundle asked for directly is an ordinary folder.
    EXPECT_EQ(FileManager::totalFileSizeOfURL(tree / "Tool.app"), 5000);
    // An unreadable folder gives no value when asked for directly, unlike one met further down in
    // a tree.
    if (::geteuid() != 0) {
        EXPECT_EQ(FileManager::totalFileSizeOfURL(tree / "locked"), std::nullopt);
    }
}

TEST_F(FileManagerTest, UniqueNameCountsFromTwoAndKeepsTheLastExtension) {
    struct Case {
        std::vector<const char*> existing;
        const char* desired;
        const char* expected;
    };
    // The number goes before the last extension only, hence "archive.tar 2.gz". The leading dot of
    // ".profile" does not start an extension. With 2 and 3 taken, the next free number is 4. A
    // trailing slash marks an entry to be made as a folder.
    const Case cases[] = {
        {{}, "Report.pdf", "Report.pdf"},
        {{"Report.pdf"}, "Report.pdf", "Report 2.pdf"},
        {{"Report.pdf", "Report 2.pdf", "Report 3.pdf"}, "Report.pdf", "Report 4.pdf"},
        {{"Build/"}, "Build", "Build 2"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar 2.gz"},
        {{".profile"}, ".profile", ".profile 2"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A folder per case keeps the names of one case from occupying those of another.
        const fs::path folder = m_dir / ("case" + std::to_string(i));
        fs::create_directories(folder);
        for (std::string name : cases[i].existing) {
            if (name.back() == '/')
                fs::create_directory(folder / name.substr(0, name.size() - 1));
            else
                write(folder / name, 1);
        }
        EXPECT_EQ(FileManager::uniqueURLForFileWithDesiredURL(folder / cases[i].desired),
                  folder / cases[i].expected)
            << "case " << i << ": " << cases[i].desired;
    }
    // A dangling link occupies its name.
    fs::create_symlink(m_dir / "nowhere", m_dir / "dangling.txt");
    EXPECT_EQ(FileManager::uniquePathForFileWithDesiredPath((m_dir / "dangling.txt").string()),
              (m_dir / "dangling 2.txt").string());
}

TEST_F(FileManagerTest, TrashHoldsOnlyWhatLiesInsideItsFilesFolder) {
    ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
    // Trashed items live in the "files" folder under Trash in the data home.
    const fs::path trash = m_dir / "data" / "Trash" / "files";
    write(trash / "old.txt", 1);
    write(trash / "folder" / "inner.txt", 1);
    write(m_dir / "kept.txt", 1);
    fs::create_symlink(trash, m_dir / "trash-link");
    EXPECT_TRUE(FileManager::isFileInTrash((trash / "old.txt").string()));
    EXPECT_TRUE(FileManager::isFileInTrash((trash / "folder" / "inner.txt").string()));
    // The path does not mention the Trash, so the link has to be resolved before comparing.
    EXPECT_TRUE(FileManager::isFileInTrash((m_dir / "trash-link" / "old.txt").string()));
    EXPECT_FALSE(FileManager::isFileInTrash(trash.string())); // the Trash itself
    EXPECT_FALSE(FileManager::isFileInTrash((m_dir / "kept.txt").string()));
    // A missing file is an error, not a plain "no".
    EXPECT_THROW((void)FileManager::isFileInTrash((m_dir / "missing").string()), std::exception);
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(FileManagerTest, TrashItemKeepsEachItemAndRecordsWhereItCameFrom) {
    ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
    const fs::path trash = m_dir / "data" / "Trash";
    write(m_dir / "one" / "App (1).app" / "x", 1);
    write(m_dir / "two" / "App (1).app" / "y", 1);
    // The first item keeps its name. The second gets ".2" after the whole name, unlike the
    // numbering before the extension used for free names.
    EXPECT_EQ(FileManager::trashItem(m_dir / "one" / "App (1).app"), trash / "files/App (1).app");
    // The same name again: kept beside the first, not over it.
    EXPECT_EQ(FileManager::trashItem(m_dir / "two" / "App (1).app"), trash / "files/App (1).app.2");
    // The folders contain differently named files, x and y, which shows that neither replaced or
    // merged into the other.
    EXPECT_TRUE(fs::exists(trash / "files/App (1).app/x"));
    EXPECT_TRUE(fs::exists(trash / "files/App (1).app.2/y"));
    std::ifstream in(trash / "info/App (1).app.trashinfo");
    const std::string record((std::istreambuf_iterator<char>(in)), {});
    // rfind from position 0 can match only at the start, so this is a prefix test that leaves out
    // the varying date. In the path, the space and the parentheses are percent-encoded while
    // slashes and the dot stay.
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + (m_dir / "one").string() +
                               "/App%20%281%29.app\n"
                               "DeletionDate=",
                           0),
              0u)
        << record;
    EXPECT_THROW(FileManager::trashItem(m_dir / "missing"), ov::OVError);
    // A failed move must not leave a record without an item.
    EXPECT_FALSE(fs::exists(trash / "info/missing.trashinfo"));
    ::unsetenv("XDG_DATA_HOME");
}

TEST(FileManager, DescendsFromComparesComponentsExactly) {
    struct Case {
        const char* url;
        const char* folder;
        bool expected;
    };
    // "/a/bc" begins with the text "/a/b" but has a different second component, so it is outside.
    // A folder counts as inside itself, a trailing slash changes nothing, and letter case matters.
    const Case cases[] = {
        {"/a/b", "/a/b", true},    {"/a/b/c/d", "/a/b", true}, {"/a/bc", "/a/b", false},
        {"/A/b/c", "/a/b", false}, {"/a", "/a/b", false},      {"/a/b/", "/a/b", true},
        {"/anything", "/", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FileManager::fileURL(cases[i].url, cases[i].folder), cases[i].expected)
            << "case " << i << ": " << cases[i].url << " in " << cases[i].folder;
}

TEST(FileManager, ValidatedFileNameDecomposesStripsControlsAndCuts) {
    // The composed letter takes two bytes and the decomposed one three, so the length must be
    // measured after decomposing.
    const std::string eAcute = "\xC3\xA9";       // U+00E9
    const std::string eDecomposed = "e\xCC\x81"; // e + U+0301
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += eAcute;
    // The limit is 255 bytes: 1 + 84 × 3 = 253, and one more "e" makes 254. Its two-byte mark
    // would end at 256, so it is dropped whole rather than split.
    std::string expectedAccented = "x";
    for (int i = 0; i < 84; ++i)
        expectedAccented += eDecomposed;
    expectedAccented += "e"; // the last letter loses its mark at the cut: 254 bytes

    // A slash becomes a colon, while control and format characters vanish. Outer spaces stay, and
    // a name may end up empty and still be a valid result.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b", "a:b"},
        {"line\nfeed\ttab", "linefeedtab"},
        {"zero\xE2\x80\x8Bwidth", "zerowidth"}, // U+200B is a format character (Cf)
        {eAcute, eDecomposed},
        {std::string(300, 'a'), std::string(255, 'a')},
        {"x" + accented, expectedAccented},
        {"", ""},
        {"  spaced  ", "  spaced  "},
        {"\x01\x02", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto result = FileManager::validatedFileName(cases[i].first);
        ASSERT_TRUE(result.has_value()) << "case " << i;
        EXPECT_EQ(*result, cases[i].second) << "case " << i;
    }
    EXPECT_EQ(FileManager::validatedFileName("x" + accented)->size(), 254u);
}

} // namespace
