/*
 * Runs DestinationPlacement against real files to check that a product arrives whole, that an old
 * file or link is replaced but a folder is refused, and that a failure leaves the old package
 * alone. Two tests need a second file system, shared memory or a small tmpfs mount, and skip
 * themselves where the machine offers none. Destination folders are also checked for leftovers,
 * since scratch files are made beside the destination.
 */
#include "app/build/destination_placement.h"
#include "build_test_support.h"
#include "foundation/ov_error.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw {
namespace {

using namespace testing_support;

// A path that cannot be read gives 0, which the caller compares like any other device number.
dev_t deviceOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// A small file system of its own, when this test run may mount one.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where, const char* size) : m_where(where) {
        fs::create_directories(where);
        // Mounting needs privileges. A refusal only leaves m_mounted false, so the test can skip
        // instead of failing.
        m_mounted =
            ::mount("tmpfs", where.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    // Detaching works even while the mount is busy. Declare this object after the TempDir that
    // holds it, so that the mount goes before the folder is deleted.
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(m_where.c_str(), MNT_DETACH);
        }
    }
    [[nodiscard]] bool mounted() const { return m_mounted; }

private:
    fs::path m_where;
    bool m_mounted = false;
};

TEST(DestinationPlacement, ReplacesOnlyAFileOrALinkByRename) {
    TempDir dir;
    writeFile(dir / "kept/inside", "kept");
    writeFile(dir / "target", "target");
    writeFile(dir / "old.pkg", "old");
    fs::create_symlink(dir / "target", dir / "link.pkg");
    fs::create_directories(dir / "folder.pkg/content");
    struct Case {
        const char* destination;
        int error; // 0: placed
    };
    for (const Case& c : {Case{"new.pkg", 0}, Case{"old.pkg", 0}, Case{"link.pkg", 0},
                          Case{"folder.pkg", EISDIR}}) {
        SCOPED_TRACE(c.destination);
        // A successful placement moves the product away, so each round writes a new one.
        writeFile(dir / "work/product", "product");
        DestinationPlacement placement(dir / c.destination);
        try {
            placement.place(dir / "work/product");
            // For the folder, reaching this line is itself the failure, because its row expects
            // EISDIR.
            EXPECT_EQ(c.error, 0);
            EXPECT_FALSE(fs::is_symlink(dir / c.destination));
            EXPECT_EQ(readFile(dir / c.destination), "product");
            EXPECT_FALSE(fs::exists(dir / "work/product"));
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.code(), c.error);
            EXPECT_EQ(error.subject(), (dir / c.destination).string());
        }
    }
    // The link was replaced, not written through, so the file it pointed to keeps its content.
    EXPECT_EQ(readFile(dir / "target"), "target");
    EXPECT_TRUE(fs::is_directory(dir / "folder.pkg/content"));
    EXPECT_EQ(folderListing(dir.path()),
              (std::vector<std::string>{"folder.pkg", "kept", "link.pkg", "new.pkg", "old.pkg",
                                        "target", "work"}));
}

TEST(DestinationPlacement, ScratchFilesStayShortAndGoWithTheirFolder) {
    TempDir dir;
    // The name has 250 bytes, close to the usual limit of 255, so a scratch name built by
    // extending it could easily be too long.
    const std::string longName = std::string(246, 'n') + ".pkg";
    DestinationPlacement placement(dir / longName);
    const fs::path scratch = placement.scratchFile();
    EXPECT_EQ(scratch.parent_path().parent_path(), dir.path());
    EXPECT_LT(scratch.filename().string().size() + scratch.parent_path().filename().string().size(),
              40u);
    writeFile(scratch, "partial");
    // The scratch folder goes as a whole, including files that the placement did not name itself.
    writeFile(scratch.parent_path() / ".product.pkg.Ab12Cd", "a tool's own partial file");
    placement.removeScratch();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DestinationPlacement, AProductFromAnotherFileSystemArrivesWhole) {
    // The working tree usually lives in the temporary folder; shared memory is another file
    // system on most Linux systems.
    TempDir work;
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm) || ::access(shm.c_str(), W_OK) != 0 ||
        deviceOf(shm) == deviceOf(work.path())) {
        GTEST_SKIP() << "no writable /dev/shm on another file system than " << work.path();
    }
    // The process id keeps test runs at the same time from sharing a product.
    const fs::path product = shm / ("cw-placement-" + std::to_string(::getpid()) + ".pkg");
    const std::string bytes(3 << 20, 'p');
    writeFile(product, bytes);
    writeFile(work / "out/Demo.pkg", "old");
    DestinationPlacement placement(work / "out/Demo.pkg");
    placement.place(product);
    EXPECT_EQ(readFile(work / "out/Demo.pkg"), bytes);
    EXPECT_FALSE(fs::exists(product));
    EXPECT_EQ(folderListing(work / "out"), std::vector<std::string>{"Demo.pkg"});
}

TEST(DestinationPlacement, AFullDiskKeepsTheOldPackage) {
    TempDir work;
    SmallFileSystem small(work / "small", "256k");
    if (!small.mounted()) {
        GTEST_SKIP() << "this test run may not mount a small file system (needs root)";
    }
    writeFile(work / "small/Demo.pkg", "old package");
    // The product is 1 MiB and the file system holds 256 KiB, so the copy must run out of space.
    writeFile(work / "product.pkg", std::string(1 << 20, 'p'));
    DestinationPlacement placement(work / "small/Demo.pkg");
    try {
        placement.place(work / "product.pkg");
        FAIL() << "placed on a full disk";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.code(), ENOSPC) << error.what() << " " << error.subject();
    }
    placement.removeScratch();
    EXPECT_EQ(readFile(work / "small/Demo.pkg"), "old package");
    EXPECT_EQ(folderListing(work / "small"), std::vector<std::string>{"Demo.pkg"});
    // The product survives the failed placement, so it could be placed again.
    EXPECT_TRUE(fs::exists(work / "product.pkg"));
}

} // namespace
} // namespace cw
