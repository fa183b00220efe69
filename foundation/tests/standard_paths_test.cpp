/*
 * Checks how the standard folders are derived from environment variables, the user-dirs.dirs file
 * and fallbacks under HOME. The fixture saves and clears the variables involved and points HOME
 * into a temporary folder before each test, then restores them. Each test thus starts from the
 * fallbacks and sets only what it wants to see take effect.
 */
#include "foundation/standard_paths.h"
#include "foundation/tests/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StandardPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            // Stored as a string before unsetenv, which may invalidate the pointer. Variables that
            // were not set get no entry.
            if (const char* value = std::getenv(name))
                m_saved.emplace_back(name, value);
            ::unsetenv(name);
        }
        ::setenv("HOME", (m_dir / "home").c_str(), 1);
    }
    // Later tests in the same process build their temporary folders from these variables.
    void TearDown() override {
        // Clears all of them first, because a variable without a saved entry would otherwise keep
        // the value a test gave it.
        for (const char* name : kVariables)
            ::unsetenv(name);
        for (const auto& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // A variable that a test sets must be listed here, or its value would leak into later tests.
    static constexpr const char* kVariables[] = {"XDG_DATA_HOME",
                                                 "XDG_STATE_HOME",
                                                 "XDG_CONFIG_HOME",
                                                 "XDG_CACHE_HOME",
                                                 "XDG_DESKTOP_DIR",
                                                 "TMPDIR",
                                                 "HOME"};
    std::vector<std::pair<std::string, std::string>> m_saved;
    // Built before SetUp runs, so it still uses the original environment. It must stay above
    // m_dir, which is initialized from it.
    ov::test::TempFolder m_folder{"standard-paths"};
    fs::path m_dir = m_folder.path();
};

TEST_F(StandardPathsTest, FallsBackToFoldersUnderHome) {
    const fs::path home = m_dir / "home";
    EXPECT_EQ(ov::applicationSupportFolder("Cratewright"), home / ".local/share/Cratewright");
    EXPECT_EQ(ov::logsFolder(), home / ".local/state");
    EXPECT_EQ(ov::configFolder(), home / ".config");
    EXPECT_EQ(ov::cacheFolder(), home / ".cache");
    EXPECT_EQ(ov::desktopFolder(), home / "Desktop");
    EXPECT_EQ(ov::temporaryFolder(), "/tmp");
}

TEST_F(StandardPathsTest, FollowsAbsoluteXdgVariablesAndIgnoresRelativeOnes) {
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_STATE_HOME", "/state", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored
    ::setenv("XDG_CACHE_HOME", "/cache", 1);
    ::setenv("TMPDIR", "/scratch", 1);
    // The variable replaces the whole of $HOME/.local/share; only the application's name is
    // appended.
    EXPECT_EQ(ov::applicationSupportFolder("Cratewright"), "/data/Cratewright");
    EXPECT_EQ(ov::cacheFolder(), "/cache");
    EXPECT_EQ(ov::logsFolder(), "/state");
    EXPECT_EQ(ov::configFolder(), m_dir / "home/.config");
    EXPECT_EQ(ov::temporaryFolder(), "/scratch");
}

TEST_F(StandardPathsTest, ReadsTheDesktopFolderFromUserDirs) {
    const fs::path config = m_dir / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A leading $HOME is expanded and an absolute path taken as it is. "$HOME/" must give the home
    // folder without a trailing slash, since paths that differ in it do not compare equal. A
    // relative value or a missing key falls back to Desktop under HOME.
    const std::pair<const char*, fs::path> cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", m_dir / "home/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", m_dir / "home"},
        {"XDG_DESKTOP_DIR=relative\n", m_dir / "home/Desktop"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", m_dir / "home/Desktop"},
    };
    for (const auto& [contents, expected] : cases) {
        // The unnamed stream closes at the end of the statement, so the text is written out before
        // the lookup. Opening it truncates the previous case, and the file must be read anew on
        // each call for the next case to pass.
        std::ofstream(config / "user-dirs.dirs") << contents;
        EXPECT_EQ(ov::desktopFolder(), expected) << contents;
    }
    ::setenv("XDG_DESKTOP_DIR", "/override", 1);
    // The environment variable wins over the file.
    EXPECT_EQ(ov::desktopFolder(), "/override");

    // The download folder is found the same way, under its own key.
    std::ofstream(config / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads here\"\n";
    // The space inside the quotes is kept, and the desktop line ahead of it is not mistaken for
    // the download key.
    EXPECT_EQ(ov::downloadsFolder(), m_dir / "home/Downloads here");
    std::ofstream(config / "user-dirs.dirs") << "";
    // An empty file counts as one without the key.
    EXPECT_EQ(ov::downloadsFolder(), m_dir / "home/Downloads");
}

} // namespace
