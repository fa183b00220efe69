/*
 * Tests how the file for an install script is named and created. The name comes from the phase,
 * the number of components and the component's name, and must remain a single path component
 * whatever that name contains. Creation either makes an empty executable file or adopts an
 * existing one untouched.
 */
#include "app/script-editor/install_script_file.h"
#include "foundation/ov_error.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ov::InstallScriptPhase;

TEST(InstallScriptFile, NamesStayOneFileName) {
    struct Case {
        InstallScriptPhase phase;
        std::size_t components;
        std::string name;
        std::string expected;
    };
    // With 0 or 1 components the name is left out; from 2 on it is appended. A space, slash or NUL
    // becomes one underscore each, so two spaces give two, while dots and UTF-8 bytes stay. The
    // NUL case passes its length, 3, because the literal alone would end at the NUL.
    const std::vector<Case> cases = {
        {InstallScriptPhase::preInstall, 1, "My Tool", "preinstall.sh"},
        {InstallScriptPhase::postInstall, 0, "", "postinstall.sh"},
        {InstallScriptPhase::preInstall, 2, "My Tool", "preinstall_My_Tool.sh"},
        {InstallScriptPhase::postInstall, 3, "Two  Spaces", "postinstall_Two__Spaces.sh"},
        {InstallScriptPhase::preInstall, 2, "../../etc/x", "preinstall_.._.._etc_x.sh"},
        {InstallScriptPhase::preInstall, 2, std::string("a\0b", 3), "preinstall_a_b.sh"},
        {InstallScriptPhase::postInstall, 2, "Caf\xC3\xA9", "postinstall_Caf\xC3\xA9.sh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ov::installScriptFileName(c.phase, c.components, c.name), c.expected) << c.name;
}

TEST(InstallScriptFile, ANewScriptIsEmptyAndExecutableAndAnOldOneStaysAsItWas) {
    ov::test::TemporaryFolder folder;
    // Under this umask a file created with 0755 would end up as 0700, so the mode has to be set
    // explicitly. The umask belongs to the whole process and is restored right after the call.
    const mode_t previous = ::umask(077);
    const fs::path created = ov::createInstallScriptFile(folder.path(), "preinstall.sh");
    ::umask(previous);
    EXPECT_EQ(created, folder.path() / "preinstall.sh");
    EXPECT_EQ(fs::file_size(created), 0u);
    EXPECT_EQ(fs::status(created).permissions() & fs::perms::all, fs::perms(0755));

    ov::test::writeFile(folder.path() / "postinstall.sh", "echo kept\n");
    // Mode 0600 differs from the 0755 of a new script, so a changed mode on the adopted file would
    // show.
    fs::permissions(folder.path() / "postinstall.sh", fs::perms(0600));
    const fs::path adopted = ov::createInstallScriptFile(folder.path(), "postinstall.sh");
    EXPECT_EQ(ov::test::readFile(adopted), "echo kept\n");
    EXPECT_EQ(fs::status(adopted).permissions() & fs::perms::all, fs::perms(0600));

    // A name with a slash stays in the folder.
    const fs::path flat = ov::createInstallScriptFile(folder.path(), "sub/../x.sh");
    EXPECT_EQ(flat.parent_path(), folder.path());
    EXPECT_TRUE(fs::exists(flat));

    // A missing parent folder is an error and is not created on the way.
    EXPECT_THROW((void)ov::createInstallScriptFile(folder.path() / "missing", "a.sh"), ov::OVError);
}

} // namespace
