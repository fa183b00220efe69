#include "foundation/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "atomic-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTemporaries) {
    const fs::path target = m_dir / "Project.cratewright";
    ov::writeFileAtomically(target, "first");
    EXPECT_EQ(read(target), "first");
    ov::writeFileAtomically(target, std::string("second\0with nul", 15));
    EXPECT_EQ(read(target), std::string("second\0with nul", 15));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, KeepsPermissionsOfAnExistingFile) {
    const fs::path target = m_dir / "secret.plist";
    ov::writeFileAtomically(target, "a", 0600);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ov::writeFileAtomically(target, "b");
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailureNamesThePathAndLeavesNothing) {
    const fs::path target = m_dir / "missing-folder" / "file";
    try {
        ov::writeFileAtomically(target, "x");
        FAIL() << "expected an error";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(target));
}

} // namespace
