/*
 * Checks which macOS tool paths are redirected into the tools folder, and where that folder lies
 * with and without the environment override. Both tests set CRATEWRIGHT_TOOLS_DIR for the whole
 * process and unset it at the end, so the value doesn't reach later tests. The second derives its
 * expectation from the test program's own location.
 */
#include "foundation/tool_locator.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ToolLocator, MapsOurToolsIntoTheOverriddenFolderAndSystemToolsToThemselves) {
    ::setenv("CRATEWRIGHT_TOOLS_DIR", "/opt/fake tools", 1);
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/pkgbuild", "/opt/fake tools/pkgbuild"},
        {"/usr/sbin/pkgutil", "/opt/fake tools/pkgutil"},
        {"/usr/bin/xcrun", "/opt/fake tools/xcrun"},
        {"/usr/sbin/spctl", "/opt/fake tools/spctl"},
        {"/usr/bin/productsign", "/opt/fake tools/productsign"},
        {"/bin/ln", "/bin/ln"},
        {"/bin/sh", "/bin/sh"},
        {"tar", "tar"},
        {"/usr/bin/pkgbuildx", "/usr/bin/pkgbuildx"},
    };
    for (const auto& [macos, expected] : cases)
        EXPECT_EQ(ov::locateTool(macos), expected) << macos;
    ::unsetenv("CRATEWRIGHT_TOOLS_DIR");
}

TEST(ToolLocator, WithoutOverrideLooksBesideTheRunningExecutable) {
    ::setenv("CRATEWRIGHT_TOOLS_DIR", "", 1); // empty counts as unset
    // readlink adds no terminating null; the zeroed buffer and the byte held back supply it.
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::filesystem::path exeFolder = std::filesystem::path(exe).parent_path();
    const std::filesystem::path folder = ov::toolsFolder();
    // The three forms cover the folder itself, a sibling such as ../tools, and deeper places such
    // as ../libexec/cratewright or ./tools.
    EXPECT_TRUE(folder == exeFolder || folder.parent_path() == exeFolder.parent_path() ||
                folder.parent_path().parent_path() == exeFolder.parent_path())
        << folder;
    EXPECT_EQ(ov::locateTool("/usr/bin/lipo"), folder / "lipo");
    ::unsetenv("CRATEWRIGHT_TOOLS_DIR");
}

} // namespace
