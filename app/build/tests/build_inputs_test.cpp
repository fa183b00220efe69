/*
 * Checks how the build's inputs are listed and how that list guards the build: against a
 * destination that would overwrite something, and against inputs that are neither files nor
 * folders. Each test gets a fresh temporary project with real files on disk and an installer that
 * refers to them. The tests then add links, FIFOs, sockets or locked folders and compare the
 * issues reported. The input list is computed anew for each check, so changes made to the disk
 * during a test count.
 */
#include "app/build/build_inputs.h"
#include "build_test_support.h"
#include "foundation/file_descriptor.h"
#include "testing/special_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cw {
namespace {

using namespace testing_support;

// A project with one of every kind of input, all in `project`.
std::shared_ptr<PkgInstaller> everyInput(const fs::path& project) {
    PkgComponent item = component("aaaaaaaaaa", "App");
    item.files = {PkgComponentFile("fileuidaaa", PkgFileReference("Payload", project), "/Apps")};
    item.preInstallScript = PkgFileReference("pre.sh", project);
    item.postInstallScript = PkgFileReference("post.sh", project);
    item.extraFiles = {PkgFileReference("extra.txt", project)};
    PkgComponent built = component("bbbbbbbbbb", "Built");
    // The second component has a ready package instead of files, so the list must name that
    // package.
    built.builtPackageFile = PkgFileReference("Built.pkg", project);
    auto installer = installerWith({item, built});
    installer->options.installScript = PkgFileReference("check.js", project);
    installer->windowOptions.backgroundImageFile = PkgFileReference("bg.png", project);
    installer->windowOptions.darkBackgroundImageFile = PkgFileReference("dark.png", project);
    installer->licenseContent.locales = {"en"};
    // The document is a bundle, which is a folder on disk, yet it is expected as one input.
    installer->licenseContent.fileByLocale["en"] = PkgFileReference("License.rtfd", project);
    return installer;
}

class BuildInputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"Payload/App.app/Contents/Info.plist", "pre.sh", "post.sh", "extra.txt", "Built.pkg",
              "check.js", "bg.png", "dark.png", "License.rtfd/TXT.rtf", "Demo.cratewright"}) {
            // Each file holds its own name as content. The nested names make Payload and
            // License.rtfd folders.
            writeFile(project / name, name);
        }
        // Holds no inputs, so a destination inside it is refused only for what a test puts there.
        fs::create_directories(project / "out");
        installer = everyInput(project.path());
    }

    std::vector<std::string> issuesFor(const fs::path& destination) {
        return destinationIssues(destination, project / "Demo.cratewright",
                                 buildInputs(*installer));
    }

    TempDir project;
    std::shared_ptr<PkgInstaller> installer;
};

TEST_F(BuildInputsTest, NamesEveryFileTheBuildReads) {
    std::vector<std::string> names;
    for (const BuildInput& input : buildInputs(*installer)) {
        // Paths are made relative because the temporary folder differs from run to run. The mark
        // shows which inputs are copied as links themselves instead of being followed.
        names.push_back(input.path.lexically_relative(project.path()).string() +
                        (input.copiedAsLink ? " (as link)" : ""));
    }
    // The order counts too: the components in turn, each with payload, scripts and extra files,
    // then the install script, the backgrounds and the documents.
    EXPECT_EQ(names, (std::vector<std::string>{"Payload (as link)", "pre.sh", "post.sh",
                                               "extra.txt (as link)", "Built.pkg", "check.js",
                                               "bg.png", "dark.png", "License.rtfd"}));
}

TEST_F(BuildInputsTest, RefusesDestinationsThatWouldDestroySomething) {
    TempDir locked;
    // Readable and searchable but not writable, for the check after the loop.
    fs::permissions(locked.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Three ways to reach an input under another name. The folder link and the hard link lead to
    // the input's own data and must be refused; the file link can be replaced without touching its
    // target, so it is accepted.
    fs::create_symlink(project / "Payload", project / "link-to-payload");
    fs::create_hard_link(project / "pre.sh", project / "out/hard.pkg");
    fs::create_symlink(project / "Built.pkg", project / "out/link.pkg");
    const std::string p = project.path().string();
    struct Case {
        fs::path destination;
        std::string issue; // empty: accepted
    };
    // Comparing path texts would not be enough here: "out/../pre.sh" has to be resolved,
    // "link-to-payload/new.pkg" followed, and "hard.pkg" recognised as the same file as "pre.sh".
    // "Payload/new.pkg" does not exist yet but is refused because it would land inside an input.
    // In "pre.sh/Demo.pkg" the parent is a file, which is reported like a missing folder.
    const std::vector<Case> cases = {
        {project / "out/Demo.pkg", ""},
        // A file or a link at the destination is replaced, not what the link points to.
        {project / "out/link.pkg", ""},
        {project / "out/.", "is a folder"},
        {project / "out", "is a folder"},
        {project.path(), "is a folder"},
        {project / "Demo.cratewright", "is the project document"},
        {project / "Payload/App.app/Contents/Info.plist", "which the build reads"},
        {project / "Payload/new.pkg", "which the build reads"},
        {project / "link-to-payload/new.pkg", "which the build reads"},
        {project / "out/../pre.sh", "which the build reads"},
        {project / "Built.pkg", "which the build reads"},
        {project / "License.rtfd/TXT.rtf", "which the build reads"},
        {project / "out/hard.pkg", "which the build reads"},
        {project / "missing/Demo.pkg", "\"" + p + "/missing\" does not exist"},
        {project / "pre.sh/Demo.pkg", "\"" + p + "/pre.sh\" does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.string());
        const std::vector<std::string> issues = issuesFor(c.destination);
        if (c.issue.empty()) {
            // The message is evaluated only when the expectation fails, and then the list has a
            // first element.
            EXPECT_TRUE(issues.empty()) << issues.front();
            continue;
        }
        // Stops the test before the lines below index an empty list.
        ASSERT_EQ(issues.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(issues[0].rfind("\u2022 ", 0), 0u);
        EXPECT_NE(issues[0].find(c.issue), std::string::npos) << issues[0];
        EXPECT_NE(issues[0].find(c.destination.parent_path().string()), std::string::npos)
            << issues[0];
    }
    // Root may write in spite of the permission bits, so the issue would not appear.
    if (::geteuid() != 0) {
        EXPECT_EQ(issuesFor(locked / "Demo.pkg"),
                  std::vector<std::string>{"\u2022 The destination's folder \"" +
                                           locked.path().string() + "\" is not writable."});
    }
    // Makes the folder writable again before it goes out of scope.
    fs::permissions(locked.path(), fs::perms::owner_all);
}

// What is at the destination is replaced only when it is a package file nobody else holds: a
// special file (or a link to one) and a file with other hard links are refused by name.
TEST_F(BuildInputsTest, RefusesDestinationsThatAreNoPlainFile) {
    const fs::path out = project / "out";
    cw::testing::makeFifo(out / "fifo.pkg");
    fs::create_symlink(out / "fifo.pkg", out / "link-to-fifo.pkg");
    // A link to an existing device needs no special rights, unlike making a device node.
    fs::create_symlink("/dev/null", out / "null.pkg");
    const ov::FileDescriptor socket = cw::testing::makeSocket(out / "socket.pkg");
    writeFile(out / "shared.pkg", "old");
    // Raises the link count of "shared.pkg" to the 2 that the expected message names.
    fs::create_hard_link(out / "shared.pkg", out / "other-name.pkg");
    writeFile(out / "plain.pkg", "old");
    fs::create_symlink(out / "shared.pkg", out / "link-to-shared.pkg");
    const std::string o = out.string();
    // The full texts are compared here, so a change to their wording must be made here as well.
    // The links to the FIFO and the device are named by their own paths, not by their targets.
    const struct {
        fs::path destination;
        std::string issue; // empty: accepted
    } cases[] = {
        {out / "plain.pkg", ""},
        // The link is what is replaced; its target and the target's other name stay as they are.
        {out / "link-to-shared.pkg", ""},
        {out / "fifo.pkg", "\u2022 The destination \"" + o +
                               "/fifo.pkg\" is a FIFO. Give the path of a package file to write."},
        {out / "link-to-fifo.pkg",
         "\u2022 The destination \"" + o +
             "/link-to-fifo.pkg\" is a FIFO. Give the path of a package file to write."},
        {out / "null.pkg",
         "\u2022 The destination \"" + o +
             "/null.pkg\" is a device. Give the path of a package file to write."},
        {"/dev/null", "\u2022 The destination \"/dev/null\" is a device. Give the path of a "
                      "package file to write."},
        {out / "socket.pkg",
         "\u2022 The destination \"" + o +
             "/socket.pkg\" is a socket. Give the path of a package file to write."},
        {out / "shared.pkg", "\u2022 The destination \"" + o +
                                 "/shared.pkg\" has 2 hard links; replacing it would separate "
                                 "them. Remove the other links or give another path."},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> issues = issuesFor(c.destination);
        EXPECT_EQ(issues,
                  c.issue.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.issue})
            << c.destination;
    }
}

TEST_F(BuildInputsTest, SpecialFilesAmongTheInputsAreIssuesNamingThem) {
    // The untouched project has no issues, so those found below come from the changes in between.
    EXPECT_TRUE(specialFileIssues(buildInputs(*installer)).empty());

    // A script that is a link to a device is read through the link; a FIFO deep in the payload
    // and a socket among the extra files are found where they are.
    fs::remove(project / "pre.sh");
    // The old file had to go first, because a link cannot be made over an existing name. Reading
    // "/dev/zero" would never reach an end.
    fs::create_symlink("/dev/zero", project / "pre.sh");
    // Nothing writes to this FIFO, so a check that opened it for reading in the usual way would
    // wait forever.
    ASSERT_EQ(::mkfifo((project / "Payload/App.app/Contents/pipe").c_str(), 0600), 0);
    fs::remove(project / "extra.txt");
    const ov::FileDescriptor sock(::socket(AF_UNIX, SOCK_STREAM, 0));
    // Starts as all zeros, so the path copied in below is followed by a terminator; the strict
    // "less than" check keeps room for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (project / "extra.txt").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's file, and it fails if the name is taken, which is why
    // "extra.txt" was removed.
    ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string p = project.path().string();
    // The issues follow the order of the inputs, not the order in which the files were changed,
    // and name the linked script by its own path.
    EXPECT_EQ(
        specialFileIssues(buildInputs(*installer)),
        (std::vector<std::string>{"\u2022 \"" + p +
                                      "/Payload/App.app/Contents/pipe\" is a FIFO, not a file or "
                                      "folder that can be built into a package.",
                                  "\u2022 \"" + p +
                                      "/pre.sh\" is a device, not a file or folder that can be "
                                      "built into a package.",
                                  "\u2022 \"" + p +
                                      "/extra.txt\" is a socket, not a file or folder that can be "
                                      "built into a package."}));
}

} // namespace
} // namespace cw
