/*
 * Checks reading whole files under a size limit, the wording of such limits, and the ownership of
 * file descriptors. The reading tests build real entries of several kinds and compare both the
 * bytes and the parts of the thrown error. The descriptor tests ask the kernel with fcntl whether
 * a number is still open, instead of relying on what the owning object says.
 */
#include "foundation/file_contents.h"
#include "foundation/file_descriptor.h"
#include "foundation/ov_error.h"
#include "foundation/tests/temp_folder.h"
#include "testing/special_files.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The largest value of the limit's type, so the size check cannot be what refuses a file.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

TEST(FileContents, ReadsEveryByte) {
    ov::test::TempFolder folder("file-contents");
    std::string bytes(200000, '\0');
    // Because 7 is odd, the low byte of i * 7 runs through all 256 values, so zero bytes and line
    // ends are covered too.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    EXPECT_EQ(ov::readFileContents(folder.write("data", bytes), kNoLimit), bytes);
    EXPECT_EQ(ov::readFileContents(folder.write("empty", ""), kNoLimit), "");
}

// Every kind of file, named directly and through a symbolic link: only regular files are read,
// nothing blocks, and the error names the path and says what is there.
TEST(FileContents, ReadsRegularFilesOnlyAndSaysWhatElseIsThere) {
    ov::test::TempFolder folder("file-contents");
    // Twelve bytes long: a limit of 12 still allows it, 11 is the first that does not.
    const auto regular = folder.write("regular", "twelve bytes");
    // An ordinary open for reading would wait here for a writer, so a reader that blocks would
    // hang the test.
    cw::testing::makeFifo(folder / "fifo");
    const ov::FileDescriptor socket = cw::testing::makeSocket(folder / "socket");
    const std::filesystem::path targets[] = {regular,     folder / "fifo",   "/dev/zero",
                                             "/dev/null", folder / "socket", folder.path()};
    // Links are named after the last part of the target, so /dev/zero becomes link-to-zero.
    for (const auto& target : targets)
        std::filesystem::create_symlink(target, folder / ("link-to-" + target.filename().string()));

    // The limit is inclusive. Each target appears directly and through its link with the same
    // outcome, so links are followed before the kind is judged. /dev/null has to be refused as a
    // device, although reading it would simply give no bytes.
    const struct {
        std::filesystem::path path;
        std::uint64_t limit;
        int code; // 0: read
        const char* description;
    } cases[] = {
        {regular, 12, 0, ""},
        {folder / "link-to-regular", 12, 0, ""},
        {regular, 11, EFBIG, "is larger than 11 bytes"},
        {folder / "link-to-regular", 11, EFBIG, "is larger than 11 bytes"},
        {folder / "fifo", kNoLimit, EINVAL, "is a FIFO"},
        {folder / "link-to-fifo", kNoLimit, EINVAL, "is a FIFO"},
        {"/dev/zero", kNoLimit, EINVAL, "is a device"},
        {folder / "link-to-zero", kNoLimit, EINVAL, "is a device"},
        {"/dev/null", kNoLimit, EINVAL, "is a device"},
        {folder / "link-to-null", kNoLimit, EINVAL, "is a device"},
        {folder / "socket", kNoLimit, EINVAL, "is a socket"},
        {folder / "link-to-socket", kNoLimit, EINVAL, "is a socket"},
        {folder.path(), kNoLimit, EISDIR, "is a folder"},
        {folder / ("link-to-" + folder.path().filename().string()), kNoLimit, EISDIR,
         "is a folder"},
        {folder / "missing", kNoLimit, ENOENT, "No such file or directory"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Both outcomes are checked: a read that should have failed trips over its nonzero code,
        // and an unexpected error over the expected code 0.
        try {
            const std::string bytes = ov::readFileContents(c.path, c.limit);
            EXPECT_EQ(c.code, 0) << "case " << i << ": " << c.path;
            EXPECT_EQ(bytes, "twelve bytes") << "case " << i << ": " << c.path;
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.domain(), ov::kPOSIXErrorDomain) << "case " << i;
            EXPECT_EQ(error.code(), c.code) << "case " << i << ": " << c.path;
            EXPECT_EQ(error.description(), c.description) << "case " << i << ": " << c.path;
            // The error names the path the caller gave, not the link's target.
            EXPECT_EQ(error.subject(), c.path.string()) << "case " << i;
            EXPECT_EQ(std::string(error.what()), "'" + c.path.string() + "': " + c.description)
                << "case " << i;
        }
    }
}

TEST(FileContents, SizeLimitsReadInBinaryUnits) {
    // Round binary sizes use the larger unit. 1000 is not a whole number of KiB and stays in
    // bytes, and 1 takes the singular.
    EXPECT_EQ(ov::describedSizeLimit(ov::kProjectDocumentSizeLimit), "64 MiB");
    EXPECT_EQ(ov::describedSizeLimit(512 * 1024), "512 KiB");
    EXPECT_EQ(ov::describedSizeLimit(1000), "1000 bytes");
    EXPECT_EQ(ov::describedSizeLimit(1), "1 byte");
}

TEST(FileDescriptor, ClosesOnceWhateverOwnsItLast) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The plain number is kept so that the kernel can still be asked about it after ownership has
    // moved.
    const int readEnd = fds[0];
    {
        ov::FileDescriptor first(readEnd);
        ov::FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), readEnd);
        ov::FileDescriptor third(fds[1]);
        // Move assignment has to close the descriptor already held before taking over the new one,
        // or the write end would leak.
        third = std::move(second); // closes the write end
        EXPECT_EQ(third.get(), readEnd);
        EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
        EXPECT_NE(::fcntl(readEnd, F_GETFD), -1);
    }
    // Three objects were destroyed at the end of the block, but only the third still held this
    // descriptor.
    EXPECT_EQ(::fcntl(readEnd, F_GETFD), -1);

    ASSERT_EQ(::pipe(fds), 0);
    int released = -1;
    {
        ov::FileDescriptor owner(fds[0]);
        // Releasing gives the number up without closing it, so it outlives the owner and the test
        // must close it by hand.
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
    // Keeps the cast and the addition below within the range of int.
    ASSERT_LT(limit.rlim_cur, 1u << 30);
    ov::FileDescriptor notOpen(static_cast<int>(limit.rlim_cur) + 1);
    // Even a failed close gives the number up, so the destructor does not try it again.
    EXPECT_EQ(notOpen.close(), EBADF);
    EXPECT_FALSE(notOpen.isOpen());
}

} // namespace
