// Every test of this binary keeps the user's files (preferences, desktop, application support)
// in one private folder, removed at the end.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

class PrivateUserFolders : public testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cw-shell-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (const char* name : {"config", "data", "state", "Desktop"})
            fs::create_directories(m_root / name);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_root / "state").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", (m_root / "Desktop").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_root); }

private:
    fs::path m_root;
};

[[maybe_unused]] testing::Environment* const kFolders =
    testing::AddGlobalTestEnvironment(new PrivateUserFolders);

} // namespace
