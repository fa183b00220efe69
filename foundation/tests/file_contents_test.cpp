#include "foundation/file_contents.h"
#include "foundation/file_descriptor.h"
#include "foundation/ov_error.h"
#include "foundation/tests/temp_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(FileContents, ReadsEveryByte) {
    ov::test::TempFolder folder("file-contents");
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    EXPECT_EQ(ov::readFileContents(folder.write("data", bytes)), bytes);
    EXPECT_EQ(ov::readFileContents(folder.write("empty", "")), "");
}

TEST(FileContents, FailsWithThePOSIXErrorAndThePath) {
    ov::test::TempFolder folder("file-contents");
    const struct {
        std::filesystem::path path;
        int code;
    } cases[] = {{folder.path() / "missing", ENOENT}, {folder.path(), EISDIR}};
    for (const auto& c : cases) {
        try {
            (void)ov::readFileContents(c.path);
            ADD_FAILURE() << c.path;
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.domain(), ov::kPOSIXErrorDomain);
            EXPECT_EQ(error.code(), c.code) << c.path;
            EXPECT_EQ(error.subject(), c.path.string());
        }
    }
}

TEST(FileDescriptor, ClosesOnceWhateverOwnsItLast) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int readEnd = fds[0];
    {
        ov::FileDescriptor first(readEnd);
        ov::FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), readEnd);
        ov::FileDescriptor third(fds[1]);
        third = std::move(second); // closes the write end
        EXPECT_EQ(third.get(), readEnd);
        EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
        EXPECT_NE(::fcntl(readEnd, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(readEnd, F_GETFD), -1);

    ASSERT_EQ(::pipe(fds), 0);
    int released = -1;
    {
        ov::FileDescriptor owner(fds[0]);
        released = owner.release();
        ov::FileDescriptor other(fds[1]);
        other.reset();
        EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
    }
    EXPECT_NE(::fcntl(released, F_GETFD), -1);
    ::close(released);
}

TEST(FileDescriptor, ExplicitCloseAnswersTheErrorAndLeavesNothingToClose) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ov::FileDescriptor readEnd(fds[0]);
    ov::FileDescriptor writeEnd(fds[1]);
    EXPECT_EQ(readEnd.close(), 0);
    EXPECT_FALSE(readEnd.isOpen());
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(readEnd.close(), 0); // holding none

    // A number above the descriptor limit is never open, so closing it fails.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_LT(limit.rlim_cur, 1u << 30);
    ov::FileDescriptor notOpen(static_cast<int>(limit.rlim_cur) + 1);
    EXPECT_EQ(notOpen.close(), EBADF);
    EXPECT_FALSE(notOpen.isOpen());
}

} // namespace
