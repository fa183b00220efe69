#include "foundation/atomic_file.h"
#include "foundation/ov_error.h"
#include "foundation/tests/temp_folder.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    ov::test::TempFolder m_folder{"atomic-file"};
    fs::path m_dir = m_folder.path();
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTemporaries) {
    const fs::path target = m_dir / "Project.cratewright";
    ov::writeFileAtomically(target, "first");
    EXPECT_EQ(ov::test::readFile(target), "first");
    ov::writeFileAtomically(target, std::string("second\0with nul", 15));
    EXPECT_EQ(ov::test::readFile(target), std::string("second\0with nul", 15));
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
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.domain(), ov::kPOSIXErrorDomain);
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_EQ(error.subject(), target.string());
    }
    EXPECT_FALSE(fs::exists(target));
}

} // namespace
