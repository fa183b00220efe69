/*
 * Checks that private temporary folders get unique names beneath a parent of mode 0700, vanish
 * with their contents at the end of their scope, and are refused when the parent is a link or open
 * to others. Each test points TMPDIR at its own folder and computes the parent path from that same
 * folder, so that test and class look at the same place. The override is declared after the folder
 * it names, so TMPDIR is put back before that folder goes away.
 */
#include "foundation/ov_error.h"
#include "foundation/private_temporary_folder.h"
#include "foundation/tests/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test for as long as it lives.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const fs::path& folder) {
        // The value is copied because setenv may invalidate the pointer from getenv. If TMPDIR was
        // unset, m_saved stays empty and the destructor unsets it again instead of leaving an
        // empty value.
        if (const char* value = std::getenv("TMPDIR"))
            m_saved = value;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderOverride() {
        if (m_saved)
            ::setenv("TMPDIR", m_saved->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_saved;
};

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    // lstat looks at a link itself, so a link cannot pass with its target's mode. The mask drops
    // the file type but keeps the set-id and sticky bits, so 0700u also means that none of those
    // is set.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(PrivateTemporaryFolder, IsUniqueUnderAParentOnlyTheUserMayEnterAndGoesAwayWithItsContents) {
    ov::test::TempFolder temporary("private-temporary-folder");
    TemporaryFolderOverride tmpdir(temporary.path());
    const fs::path parent = ov::privateTemporaryParent(temporary.path());
    fs::path first;
    {
        ov::PrivateTemporaryFolder one("inspection-");
        ov::PrivateTemporaryFolder two("inspection-");
        first = one.path();
        EXPECT_EQ(one.path().parent_path(), parent);
        EXPECT_NE(one.path(), two.path());
        EXPECT_TRUE(one.path().filename().string().starts_with("inspection-"));
        EXPECT_EQ(modeOf(parent), 0700u);
        EXPECT_EQ(modeOf(one.path()), 0700u);
        fs::create_directories(one.path() / "inner");
        std::ofstream(one.path() / "inner" / "file") << "x";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_directory(parent));
}

TEST(PrivateTemporaryFolder, RefusesAParentThatIsNotPrivatelyOurs) {
    ov::test::TempFolder temporary("private-temporary-folder");
    ov::test::TempFolder elsewhere("private-temporary-elsewhere");
    TemporaryFolderOverride tmpdir(temporary.path());
    const fs::path parent = ov::privateTemporaryParent(temporary.path());
    struct Case {
        const char* label;
        void (*make)(const fs::path& parent, const fs::path& elsewhere);
        const char* reason;
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const fs::path& p, const fs::path& e) { fs::create_directory_symlink(e, p); },
         "is not a folder."},
        {"a folder others may enter",
         [](const fs::path& p, const fs::path&) {
             fs::create_directory(p);
             // Sets 0750 explicitly, since the mode given at creation depends on the umask.
             fs::permissions(p,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         },
         "can be entered by other users."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the previous case made. For a link this removes the link and not its target,
        // and a missing path is no error.
        fs::remove_all(parent);
        c.make(parent, elsewhere.path());
        try {
            ov::PrivateTemporaryFolder folder("inspection-");
            FAIL() << "no error";
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.domain(), ov::kPOSIXErrorDomain);
            EXPECT_EQ(error.code(), EACCES);
            EXPECT_EQ(error.failureReason(), parent.string() + " " + c.reason);
        }
        // In the link case, a folder created through the link before the refusal would show up
        // here.
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
}

} // namespace
