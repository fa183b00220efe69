/*
 * Installs a recording shell script behind two desktop entries, then asks the registry which
 * applications open their type and launches one of them on a document. The script writes the path
 * it was given to a file, which is how the test sees what the launched process received. The
 * entries and the cache go below the folder named by XDG_DATA_HOME, which must be set before the
 * test runs.
 */
#include "appkit/desktop_applications.h"
#include "testing/poll_until.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace ov {
namespace {

namespace fs = std::filesystem;
using cw::testing::readFile;
using cw::testing::writeFile;

// Two desktop entries in the test run's own data folder that open a type nothing else on the
// machine registers, with the type's index as the desktop database tool writes it: what the
// registry lists and launches is theirs alone.
TEST(DesktopApplications, TheRegistryListsAndLaunchesTheApplicationsOfAType) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(dataHome, nullptr);
    const fs::path applications = fs::path(dataHome) / "applications";
    cw::testing::TemporaryFolder folder("cw-desktop-applications");
    const fs::path opened = folder / "opened.txt";
    // The script writes to a .part file and renames it, so the polling below cannot see the file
    // before its contents are complete.
    const fs::path tool = folder.write(
        "record.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".part' && mv '" +
                         opened.string() + ".part' '" + opened.string() + "'\n");
    fs::permissions(tool, fs::perms::owner_all);
    const std::string type = "application/x-cratewright-registry-test";
    writeFile(applications / "cw-registry-viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Registry Viewer\nExec=" + tool.string() +
                  " %f\nMimeType=" + type + ";\n");
    writeFile(applications / "cw-registry-editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Registry Editor\nExec=" + tool.string() +
                  " %f\nMimeType=" + type + ";\n");

    writeFile(applications / "mimeinfo.cache",
              "[MIME Cache]\n" + type +
                  "=cw-registry-viewer.desktop;cw-registry-editor.desktop;\n");

    // Sorted so that the comparison does not depend on the order of the listing.
    auto listed = desktopApplicationsForType(type);
    std::sort(listed.begin(), listed.end());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"cw-registry-editor.desktop", "Registry Editor"},
        {"cw-registry-viewer.desktop", "Registry Viewer"}};
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(desktopApplicationsForType("application/x-cratewright-no-such-type").empty());

    // The space in the name checks that the path arrives as a single argument.
    const fs::path document = folder.write("Read Me.txt", "text");
    ASSERT_TRUE(launchDesktopApplication("cw-registry-editor.desktop", document.string()));
    // The application runs as a process of its own, so its result is waited for.
    EXPECT_TRUE(cw::testing::pollUntil([&] { return fs::exists(opened); }));
    EXPECT_EQ(readFile(opened), document.string());
    EXPECT_FALSE(launchDesktopApplication("cw-no-such-application.desktop", document.string()));
}

} // namespace
} // namespace ov
