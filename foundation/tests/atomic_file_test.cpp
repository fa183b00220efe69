/*
 * Checks that writeFileAtomically() either puts the complete new contents in place or leaves the
 * old file as it was. Targets lie in the fixture's temporary folder, so counting that folder's
 * entries shows whether a temporary file stayed behind. Failures are provoked by a missing parent
 * folder, by a producer that throws and by a file size limit.
 */
#include "foundation/atomic_file.h"
#include "foundation/ov_error.h"
#include "foundation/tests/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    // Declared before m_dir, which is initialised from it.
    ov::test::TempFolder m_folder{"atomic-file"};
    fs::path m_dir = m_folder.path();
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTemporaries) {
    const fs::path target = m_dir / "Project.cratewright";
    ov::writeFileAtomically(target, "first");
    EXPECT_EQ(ov::test::readFile(target), "first");
    // The explicit length, 6 + 1 + 8 = 15, carries the bytes after the nul; a plain literal would
    // end at it.
    ov::writeFileAtomically(target, std::string("second\0with nul", 15));
    EXPECT_EQ(ov::test::readFile(target), std::string("second\0with nul", 15));
    // One entry means the target alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, KeepsPermissionsOfAnExistingFile) {
    const fs::path target = m_dir / "secret.plist";
    ov::writeFileAtomically(target, "a", 0600);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No mode is passed this time, so 0600 can only come from the file being replaced.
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
        // The subject is the path the caller gave, not the name of some temporary file.
        EXPECT_EQ(error.subject(), target.string());
    }
    EXPECT_FALSE(fs::exists(target));
}

// Bytes made while they are written: a failure part way, after some were written, is the
// producer's own and leaves the old file.
TEST_F(AtomicFileTest, BytesMadeAsTheyAreWrittenReplaceTheFileOnlyWhenAllAreMade) {
    const fs::path target = m_dir / "Project.cratewright";
    ov::writeFileAtomically(target, "old");
    ov::writeFileAtomically(target, [](const ov::ByteWriter& write) {
        write("first ");
        // An empty piece adds nothing and must not end the output.
        write("");
        write("second");
    });
    EXPECT_EQ(ov::test::readFile(target), "first second");

    EXPECT_THROW(ov::writeFileAtomically(target,
                                         [](const ov::ByteWriter& write) {
                                             write("a piece");
                                             throw std::runtime_error("cannot make the rest");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(ov::test::readFile(target), "first second");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path target = m_dir / "Project.cratewright";
    ov::writeFileAtomically(target, "old");

    // A file size limit makes the write fail part way (EFBIG) instead of ending the process.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying `saved` keeps the hard limit, so the soft one can be raised again afterwards without
    // privileges.
    rlimit small = saved;
    // The text below has 20 bytes, so at most 4 fit before a write fails.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept in locals and checked only after the limit and the handler are restored:
    // both hold for the whole process, and a failing check might itself have to write to a file.
    // If nothing is thrown, code stays 0 and the EFBIG check fails.
    int code = 0;
    std::string subject;
    try {
        ov::writeFileAtomically(target, "more than four bytes");
    } catch (const ov::OVError& error) {
        code = error.code();
        subject = error.subject();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(code, EFBIG);
    EXPECT_EQ(subject, target.string());
    EXPECT_EQ(ov::test::readFile(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

} // namespace
