// Entry point of the widget tests: one QApplication on the offscreen platform for every test, and
// the user's files (preferences, desktop, application support, state) in one private folder for
// the whole run, so tests never read or write the user's own.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

class PrivateUserFolders : public ::testing::Environment {
public:
    void SetUp() override {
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
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

private:
    fs::path m_root;
};

} // namespace

int main(int argc, char** argv) {
    // Test discovery runs this binary at build time, where there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateUserFolders);
    return RUN_ALL_TESTS();
}
