// Gives every widget-test binary that links this file a private preferences folder
// (XDG_CONFIG_HOME) for its whole run, so tests never read or write the user's settings.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

class PrivateConfigFolder : public testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cw-widget-tests-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_folder); }

private:
    fs::path m_folder;
};

[[maybe_unused]] testing::Environment* const kConfigFolder =
    testing::AddGlobalTestEnvironment(new PrivateConfigFolder);

} // namespace
