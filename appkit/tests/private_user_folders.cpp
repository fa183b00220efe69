/*
 * Registers a test environment that makes one temporary folder for the whole run and points the
 * XDG variables for config, data, state and desktop at subfolders of it.
 */
#include "appkit/tests/private_user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace ov::test {

namespace {

namespace fs = std::filesystem;

class PrivateUserFolders : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string, and
        // afterwards it holds the real path.
        std::string pattern = (fs::temp_directory_path() / "cw-widget-tests-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (const char* name : {"config", "data", "state", "Desktop"})
            fs::create_directories(m_root / name);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_root / "state").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", (m_root / "Desktop").c_str(), 1);
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a folder that cannot be removed does
        // not fail the run.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

private:
    fs::path m_root;
};

} // namespace

// googletest takes ownership of the environment and deletes it, so nothing is kept here.
void usePrivateUserFolders() {
    ::testing::AddGlobalTestEnvironment(new PrivateUserFolders);
}

} // namespace ov::test
