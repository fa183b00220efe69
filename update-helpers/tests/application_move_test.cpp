/*
 * Exercises moveApplication() on a private tree: SetUp() lays out a source bundle under Downloads
 * and an allowed folder, opt, beside it. Four tests call the function in process, then look at
 * what it left in opt and in the source; the last one runs the OVUpdateInstallerSwap program and
 * reads its exit status and error text. A refusal is expected as SwapError, and parentItems() then
 * shows whether a partial or set-aside copy stayed behind.
 */
#include "foundation/child_process.h"
#include "update-helpers/installer/swap/application_move.h"
#include "update-helpers/installer/swap/bundle_swap.h"
#include "update-helpers/tests/helper_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cw::update_helpers;
using namespace cw::update_helpers::test;
namespace fs = std::filesystem;

class ApplicationMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolves links in the temporary path itself, so that the only links on the tested paths
        // are those a test creates.
        m_root = fs::canonical(m_folder.path());
        m_parent = m_root / "opt";
        fs::create_directory(m_parent);
        // create_directory() is subject to the umask, so the mode is set outright: a folder that
        // others may write to is expected to be refused (the 0777 case below).
        fs::permissions(m_parent, fs::perms(0755));
        m_source = m_root / "Downloads" / "App.app";
        writeText(m_source / "Contents" / "Info.plist", "new");
        writeText(m_root / "secret", "outside the bundle");
    }

    // The items of the allowed folder: nothing half-made or set aside may stay.
    std::vector<std::string> parentItems() const {
        // Directory order is unspecified, but the callers compare with an empty list or a single
        // name, so no sorting is needed.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_parent))
            names.push_back(entry.path().filename().string());
        return names;
    }
    void move() const { moveApplication(m_source, m_parent / "App.app", m_parent, ::getuid()); }

    HelperTestFolder m_folder;
    fs::path m_root;
    fs::path m_parent;
    fs::path m_source;
};

// Uses lstat() so that a link would report itself and not its target. The mask 07777 keeps the
// set-id and sticky bits beside the permissions: a leftover setuid bit would read as 04755, not
// 0755.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST_F(ApplicationMoveTest, ReplacesTheInstalledCopyWithoutSetIdBitsOrFollowedLinks) {
    writeText(m_parent / "App.app" / "Contents" / "Info.plist", "installed");
    const fs::path tool = m_source / "Contents" / "MacOS" / "App";
    writeText(tool, "#!/bin/sh\n");
    // 06775 is setuid (04000) plus setgid (02000) plus 0775. The copy must come out as 0755, so
    // group write has to go as well as both set-id bits.
    ASSERT_EQ(::chmod(tool.c_str(), 06775), 0);
    ASSERT_EQ(::chmod((m_source / "Contents" / "Info.plist").c_str(), 0600), 0);
    // Seen from Contents, three steps up lead past App.app and Downloads to m_root, so this link
    // really reaches the secret file; a copy that followed it would produce a regular file here.
    fs::create_symlink("../../../secret", m_source / "Contents" / "Outside");
    fs::create_symlink("MacOS/App", m_source / "Contents" / "Inside");

    move();
    const fs::path moved = m_parent / "App.app";
    EXPECT_EQ(readText(moved / "Contents" / "Info.plist"), "new");
    EXPECT_EQ(modeOf(moved / "Contents" / "MacOS" / "App"), 0755u);
    EXPECT_EQ(modeOf(moved / "Contents" / "Info.plist"), 0644u);
    EXPECT_EQ(modeOf(moved / "Contents"), 0755u);
    EXPECT_EQ(modeOf(moved), 0755u);
    for (const char* link : {"Outside", "Inside"})
        EXPECT_TRUE(fs::is_symlink(moved / "Contents" / link)) << link;
    EXPECT_EQ(fs::read_symlink(moved / "Contents" / "Outside"), "../../../secret");
    // A single name also shows that the replaced copy was not left under another one.
    EXPECT_EQ(parentItems(), std::vector<std::string>{"App.app"});
    // The running copy is left for the application to put in the Trash.
    EXPECT_EQ(readText(m_source / "Contents" / "Info.plist"), "new");
}

TEST_F(ApplicationMoveTest, AFailedCopyKeepsTheInstalledCopyAndLeavesNothingBehind) {
    writeText(m_parent / "App.app" / "Contents" / "Info.plist", "installed");
    // A pipe is neither file, folder nor link. Opening one for reading normally blocks until a
    // writer comes, so a copy that simply opened each item would hang here.
    ASSERT_EQ(::mkfifo((m_source / "Contents" / "pipe").c_str(), 0600), 0);
    EXPECT_THROW(move(), SwapError);
    EXPECT_EQ(readText(m_parent / "App.app" / "Contents" / "Info.plist"), "installed");
    EXPECT_EQ(parentItems(), std::vector<std::string>{"App.app"});
    // A source that is itself a link is not followed.
    fs::remove(m_source / "Contents" / "pipe");
    // With the pipe gone the source could be moved again, which leaves the link as the only reason
    // for the next refusal.
    fs::create_directory_symlink(m_source, m_root / "Link.app");
    EXPECT_THROW(moveApplication(m_root / "Link.app", m_parent / "App.app", m_parent, ::getuid()),
                 SwapError);
    EXPECT_EQ(readText(m_parent / "App.app" / "Contents" / "Info.plist"), "installed");
}

TEST_F(ApplicationMoveTest, RootCopiesNothingTheUserCouldNotRead) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own files the user cannot read";
    // The tree belongs to root, so this user gets only what the bits for others grant: a 0644 file
    // can be read, a 0600 one cannot.
    const uid_t nobody = 65534;
    ASSERT_EQ(::chmod((m_source / "Contents" / "Info.plist").c_str(), 0644), 0);
    // Readable files in a folder the user cannot enter (the test folder is 0700) stay unread.
    ASSERT_EQ(::chmod(m_root.c_str(), 0700), 0);
    EXPECT_THROW(moveApplication(m_source, m_parent / "App.app", m_parent, nobody), SwapError);
    EXPECT_TRUE(parentItems().empty());
    // Opening the root folder is the only change between the refusal above and the success below,
    // so the refusal came from that folder.
    ASSERT_EQ(::chmod(m_root.c_str(), 0755), 0);
    EXPECT_NO_THROW(moveApplication(m_source, m_parent / "App.app", m_parent, nobody));
    // A hard link or a file the user may not read (root's own, mode 0600) is refused.
    writeText(m_source / "Contents" / "private", "root only");
    ASSERT_EQ(::chmod((m_source / "Contents" / "private").c_str(), 0600), 0);
    EXPECT_THROW(moveApplication(m_source, m_parent / "App.app", m_parent, nobody), SwapError);
    EXPECT_FALSE(fs::exists(m_parent / "App.app" / "Contents" / "private"));
    // This is the copy from the successful move; the refused one neither removed it nor added to
    // it.
    EXPECT_EQ(parentItems(), std::vector<std::string>{"App.app"});
}

TEST_F(ApplicationMoveTest, RefusesEveryDestinationButABundleNameInTheAllowedFolder) {
    fs::create_directory(m_root / "real");
    fs::permissions(m_root / "real", fs::perms(0755));
    fs::create_directory_symlink(m_root / "real", m_root / "linked");
    fs::create_directory(m_root / "shared");
    fs::permissions(m_root / "shared", fs::perms(0777));
    struct Case {
        fs::path destination;
        fs::path allowed;
    };
    // In order: a relative path, a dot-dot and a dot component, a place beside the allowed folder,
    // one a level too deep, a name without the suffix, the bare suffix, a hidden name, a trailing
    // slash, an allowed folder that is a link, and one writable by everyone.
    const Case cases[] = {
        {"opt/App.app", "opt"},
        {m_parent / ".." / "opt" / "App.app", m_parent},
        {m_parent / "." / "App.app", m_parent},
        {m_root / "App.app", m_parent},
        {m_parent / "sub" / "App.app", m_parent},
        {m_parent / "App", m_parent},
        {m_parent / ".app", m_parent},
        {m_parent / ".App.app", m_parent},
        {m_parent / "App.app/", m_parent},
        {m_root / "linked" / "App.app", m_root / "linked"},
        {m_root / "shared" / "App.app", m_root / "shared"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(moveApplication(m_source, c.destination, c.allowed, ::getuid()), SwapError)
            << c.destination;
    }
    EXPECT_TRUE(parentItems().empty());
    // The link points here, so a move that went through it would show in this folder.
    EXPECT_TRUE(fs::is_empty(m_root / "real"));
    EXPECT_TRUE(fs::is_empty(m_root / "shared"));
}

TEST_F(ApplicationMoveTest, TheProgramOnlyMovesIntoTheSystemApplicationsFolder) {
    ov::ProcessOptions options;
    options.executable = (fs::path(CW_BIN_OUTPUT_DIR) / "OVUpdateInstallerSwap").string();
    options.arguments = {"--move-application", m_source.string(), (m_parent / "App.app").string()};
    auto result = ov::runProcess(options);
    EXPECT_EQ(result.status, 1);
    // The test's own folder is also called opt, so a match on the folder's name alone would
    // wrongly accept it.
    EXPECT_NE(result.stderrText.find("it is not directly inside /opt."), std::string::npos)
        << result.stderrText;
    EXPECT_TRUE(parentItems().empty());
    // Dropping the destination tells the two failures apart: status 2 for incomplete arguments, 1
    // for a refused move.
    options.arguments.pop_back();
    EXPECT_EQ(ov::runProcess(options).status, 2);
}

} // namespace
