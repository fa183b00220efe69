/*
 * Tests, on real temporary folders, how a build makes its working tree and copies payload, scripts
 * and extra files into it. Most tests describe a component, let prepare() make the tree and call
 * one copy method, then look at the files, the log and the error. The tree has to exist before
 * anything is copied, since the destinations lie inside it. Two types of error are told apart:
 * BuildError for references and destinations that don't resolve, and ov::OVError with an errno
 * code for what the file system or the check of the trees folder refuses. The last tests cover the
 * folder that holds the trees.
 */
#include "app/build/build_error.h"
#include "app/build/build_file_operations.h"
#include "app/build/build_working_tree.h"
#include "build_test_support.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw {
namespace {

using namespace testing_support;

// A project folder with a few payload files, and a working tree made for one component.
class StagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(project / "Payload/Tool.app/Contents/Info.plist", "plist");
        writeFile(project / "Payload/readme.txt", "text");
        // Written without execute permission, so that the 0755 expected after staging can't have
        // come from the source.
        writeFile(project / "Scripts/pre.sh", "echo pre", 0600);
        writeFile(project / "Scripts/post.sh", "echo post", 0600);
        // Has the name that a staged pre-install script gets, for the test where the two collide.
        writeFile(project / "Scripts/preinstall", "extra");
    }

    // Gives the reference the project as its root. A relative path without a root does not
    // resolve, which some tests use on purpose.
    PkgFileReference ref(const std::string& path) { return PkgFileReference(path, project.path()); }

    // Makes the working tree for `item` and returns the operation.
    std::shared_ptr<BuildInstallerOperation> prepare(const PkgComponent& item) {
        // Picks up the fixture's log as it is now, so a test that wants a new log must set it
        // first.
        auto operation = operationFor(installerWith({item}), temporary.path(), log);
        operation->createTemporaryFolders();
        return operation;
    }

    TempDir project;
    TempDir temporary;
    std::shared_ptr<BuildLog> log = quietLog();
};

TEST_F(StagingTest, PlacesPayloadItemsAtTheirNormalisedDestinations) {
    struct Case {
        std::string destination;
        std::string folderInRoot;
    };
    // A destination is read as a path below Root, with or without a leading slash. In
    // "/Library/../Applications" the ".." cancels "Library" and leaves "Applications"; in
    // "./Library//Fonts/." the dots and the doubled slash drop out and leave "Library/Fonts". Both
    // "/" and the empty text mean Root itself.
    const std::vector<Case> cases = {
        {"/Applications", "Applications"},
        {"Applications", "Applications"},
        {"/Library/../Applications", "Applications"},
        {"/", ""},
        {"", ""},
        {"./Library//Fonts/.", "Library/Fonts"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        PkgComponent item = component("abcdefghij", "Tool");
        item.files = {
            PkgComponentFile("fileuidaaa", ref("Payload/Tool.app"), cases[i].destination)};
        auto operation = prepare(item);
        operation->copyComponentFiles(item);
        // The item keeps its own name below the destination, so Tool.app is expected inside the
        // folder and not merged into it.
        fs::path placed = operation->componentRootFolderURL(item) / cases[i].folderInRoot /
                          "Tool.app/Contents/Info.plist";
        EXPECT_EQ(readFile(placed), "plist") << "case " << i << ": " << cases[i].destination;
    }
}

// The staged payload installs as the source is: every item keeps its modification time and mode,
// whether the file system lets a file be linked or it must be copied.
TEST_F(StagingTest, StagedPayloadKeepsModificationTimesAndModes) {
    struct Item {
        std::string path;
        unsigned mode; // 0 for a symlink
        std::int64_t mtime;
    };
    // Folders stand before their contents, which the reversed loop below relies on. The times lie
    // 100,000,000 seconds apart and the modes all differ, so a value taken from the wrong item
    // can't pass unnoticed.
    const std::vector<Item> items = {
        {"Tool.app", 0750, 1000000000},
        {"Tool.app/Contents", 0755, 1100000000},
        {"Tool.app/Contents/tool", 0751, 1200000000},
        {"Tool.app/Contents/data.bin", 0640, 1300000000},
        {"Tool.app/Contents/empty", 0600, 1400000000},
        {"Tool.app/Contents/link", 0, 1500000000},
    };
    auto makeTree = [&](const fs::path& top) {
        fs::create_directories(top / "Tool.app/Contents");
        writeFile(top / "Tool.app/Contents/tool", "#!/bin/sh\n");
        // 3u << 20 is 3,145,728 bytes, enough that the content check at the end covers more than a
        // few short reads.
        writeFile(top / "Tool.app/Contents/data.bin", std::string(3u << 20, 'd'));
        writeFile(top / "Tool.app/Contents/empty", "");
        fs::create_symlink("data.bin", top / "Tool.app/Contents/link");
        // Deepest first, so that setting an item's time does not change its folder's afterwards.
        for (auto i = items.rbegin(); i != items.rend(); ++i) {
            const fs::path path = top / i->path;
            // chmod follows symlinks, so calling it on the link would change the mode of data.bin
            // instead.
            if (i->mode != 0) {
                ASSERT_EQ(::chmod(path.c_str(), i->mode), 0) << i->path;
            }
            const struct timespec times[2] = {{i->mtime, 0}, {i->mtime, 0}};
            // The flag sets the time of the link itself; without it the call would change the time
            // of data.bin.
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
                << i->path;
        }
    };

    struct stat tmpInfo {};
    struct stat shmInfo {};
    // A hard link can't cross file systems, so a source on another device forces a copy. Different
    // st_dev values prove that the two folders are on different devices. The folder must also be
    // writable, since the test makes its source tree there.
    const bool otherFileSystem =
        ::stat("/dev/shm", &shmInfo) == 0 && ::stat(temporary.path().c_str(), &tmpInfo) == 0 &&
        shmInfo.st_dev != tmpInfo.st_dev && ::access("/dev/shm", W_OK) == 0;
    // The run flag lets the second place drop out on a machine that has no second file system to
    // offer.
    const struct {
        const char* what;
        bool run;
        fs::path parent;
    } places[] = {
        {"same file system (linked)", true, project.path()},
        {"another file system (copied)", otherFileSystem, "/dev/shm"},
    };
    for (const auto& place : places) {
        if (!place.run) {
            continue;
        }
        // /dev/shm is shared by all processes, so the process id keeps two test runs apart. The
        // removal that follows clears what an earlier run with the same id may have left.
        const fs::path top = place.parent / ("cw-staging-" + std::to_string(::getpid()));
        fs::remove_all(top);
        makeTree(top);
        PkgComponent item = component("abcdefghij", "Tool");
        // An absolute path needs no root to resolve.
        item.files = {PkgComponentFile("fileuidaaa", PkgFileReference((top / "Tool.app").string()),
                                       "/Applications")};
        auto operation = prepare(item);
        operation->copyComponentFiles(item);
        const fs::path staged = operation->componentRootFolderURL(item) / "Applications";
        for (const Item& i : items) {
            struct stat info {};
            // lstat looks at the link itself, where stat would report the file it points to.
            ASSERT_EQ(::lstat((staged / i.path).c_str(), &info), 0) << place.what << ": " << i.path;
            // Adding an entry changes the time of its folder, so the folders pass only if their
            // times are set after they have been filled.
            EXPECT_EQ(info.st_mtime, i.mtime) << place.what << ": " << i.path;
            if (i.mode != 0) {
                // The mask covers the set-user-ID, set-group-ID and sticky bits as well as the
                // permissions.
                EXPECT_EQ(info.st_mode & 07777, i.mode) << place.what << ": " << i.path;
            } else {
                EXPECT_TRUE(S_ISLNK(info.st_mode)) << place.what << ": " << i.path;
            }
        }
        EXPECT_EQ(readFile(staged / "Tool.app/Contents/data.bin"), std::string(3u << 20, 'd'))
            << place.what;
        fs::remove_all(top);
    }
}

TEST_F(StagingTest, RefusesDestinationsOutsideRoot) {
    // In "a/../../x" the first ".." cancels "a" and the second leaves Root. "/.." would mean the
    // top folder to the file system, but here the slash stands for Root, so it counts as leaving
    // too.
    for (const std::string destination : {"../x", "a/../../x", "/.."}) {
        PkgComponent item = component("abcdefghij", "Tool");
        item.files = {PkgComponentFile("fileuidaaa", ref("Payload/readme.txt"), destination)};
        auto operation = prepare(item);
        try {
            operation->copyComponentFiles(item);
            FAIL() << destination;
        } catch (const BuildError& error) {
            EXPECT_EQ(error.kind(), BuildError::Kind::cannotResolveFileDestination);
            // The error names the destination as it was entered, not normalised, so that the user
            // can find it again.
            EXPECT_EQ(error.path(),
                      operation->componentRootFolderURL(item).string() + " + " + destination);
        }
    }
}

TEST_F(StagingTest, NeverFollowsALinkThatAnEarlierItemPutIntoRoot) {
    TempDir outside;
    // The first item puts this link at Root/Applications. The second item's destination then leads
    // through it, and following it would write into a folder outside the tree.
    fs::create_symlink(outside.path(), project / "Payload/Applications");
    PkgComponent item = component("abcdefghij", "Tool");
    item.files = {PkgComponentFile("fileuidaaa", ref("Payload/Applications"), "/"),
                  PkgComponentFile("fileuidbbb", ref("Payload/readme.txt"), "/Applications/Sub")};
    auto operation = prepare(item);
    try {
        operation->copyComponentFiles(item);
        FAIL() << "no error";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::cannotResolveFileDestination);
    }
    // Also shows that not even the folder Sub was made beyond the link before the error came.
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(StagingTest, LogsEachItemAndReportsWhatIsMissing) {
    // The last field chooses the expected error: true for a BuildError from resolving the
    // reference, false for a POSIX error from the copy itself.
    struct Case {
        PkgFileReference source;
        std::string loggedName;
        bool fileDoesNotExist;
    };
    const std::vector<Case> cases = {
        // Without a root a relative path does not resolve.
        {PkgFileReference(std::string("Payload/readme.txt")), "readme.txt", true},
        {PkgFileReference(), "<Missing>", true},
        // A path that names no item of its own is refused rather than copied over Root.
        {ref("Payload/.."), "<Missing>", true},
        // Resolves, but nothing is on disk: the file system's error, not fileDoesNotExist.
        {ref("Payload/gone.txt"), "gone.txt", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Set before prepare(), and new for each case, so that the search for the name can't find
        // the line of an earlier one.
        log = quietLog();
        PkgComponent item = component("abcdefghij", "Tool");
        item.files = {PkgComponentFile("fileuidaaa", cases[i].source, "/")};
        auto operation = prepare(item);
        try {
            operation->copyComponentFiles(item);
            ADD_FAILURE() << "case " << i << ": no error";
        } catch (const BuildError& error) {
            EXPECT_TRUE(cases[i].fileDoesNotExist) << "case " << i;
            EXPECT_EQ(error.kind(), BuildError::Kind::fileDoesNotExist) << "case " << i;
            EXPECT_EQ(error.itemName(), cases[i].loggedName) << "case " << i;
            EXPECT_EQ(error.itemKind(), "component file") << "case " << i;
        } catch (const ov::OVError& error) {
            EXPECT_FALSE(cases[i].fileDoesNotExist) << "case " << i;
            EXPECT_EQ(error.domain(), ov::kPOSIXErrorDomain) << "case " << i;
        }
        // The line is there although the copy failed, so it must be written before the item is
        // resolved and copied. A reference without a usable name shows as <Missing>.
        EXPECT_NE(log->output().find("\nCopying " + cases[i].loggedName + "\n"), std::string::npos)
            << "case " << i;
    }
}

TEST_F(StagingTest, TwoItemsOfTheSameNameAtOneDestinationFail) {
    writeFile(project / "Other/readme.txt", "other");
    PkgComponent item = component("abcdefghij", "Tool");
    // "/Docs" and "Docs" normalise to the same folder, so both files aim at Docs/readme.txt.
    item.files = {PkgComponentFile("fileuidaaa", ref("Payload/readme.txt"), "/Docs"),
                  PkgComponentFile("fileuidbbb", ref("Other/readme.txt"), "Docs")};
    auto operation = prepare(item);
    try {
        operation->copyComponentFiles(item);
        FAIL() << "no error";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.domain(), ov::kPOSIXErrorDomain);
        EXPECT_EQ(error.code(), EEXIST);
    }
    // The first file stays as it was. Where staging links instead of copying, writing over it
    // would also have changed the source file.
    EXPECT_EQ(readFile(operation->componentRootFolderURL(item) / "Docs/readme.txt"), "text");
}

TEST_F(StagingTest, StagesBothScriptsExecutable) {
    PkgComponent item = component("abcdefghij", "Tool");
    item.preInstallScript = ref("Scripts/pre.sh");
    item.postInstallScript = ref("Scripts/post.sh");
    auto operation = prepare(item);
    operation->copyScripts(item);
    fs::path scripts = operation->componentScriptsFolderURL(item);
    // The staged names are fixed, whatever the source files are called: pre.sh becomes preinstall
    // and post.sh becomes postinstall.
    for (const char* name : {"preinstall", "postinstall"}) {
        struct stat info {};
        ASSERT_EQ(::stat((scripts / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 07777, 0755u) << name;
    }
    EXPECT_EQ(readFile(scripts / "preinstall"), "echo pre");
    EXPECT_EQ(readFile(scripts / "postinstall"), "echo post");
}

TEST_F(StagingTest, ReportsAScriptThatDoesNotResolveByItsKind) {
    PkgComponent item = component("abcdefghij", "Tool");
    // Has no root, so it can't resolve, although the file exists in the project. The pre-install
    // script stays unset, which is no error.
    item.postInstallScript = PkgFileReference(std::string("Scripts/post.sh"));
    auto operation = prepare(item);
    try {
        operation->copyScripts(item);
        FAIL() << "no error";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::fileDoesNotExist);
        EXPECT_EQ(error.itemName(), "post.sh");
        EXPECT_EQ(error.itemKind(), "post-install script file");
    }
}

TEST_F(StagingTest, AnExtraFileNamedLikeAScriptFails) {
    PkgComponent item = component("abcdefghij", "Tool");
    item.preInstallScript = ref("Scripts/pre.sh");
    // The order matters: readme.txt is copied before the collision, so it is expected in the
    // folder although the call fails.
    item.extraFiles = {ref("Payload/readme.txt"), ref("Scripts/preinstall")};
    auto operation = prepare(item);
    // Has to come first, because it puts preinstall into the folder that the extra files are
    // copied into as well.
    operation->copyScripts(item);
    try {
        operation->copyExtraFiles(item);
        FAIL() << "no error";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    fs::path scripts = operation->componentScriptsFolderURL(item);
    EXPECT_EQ(readFile(scripts / "readme.txt"), "text");
    // The script is kept, so a stray extra file can't take its place in the package.
    EXPECT_EQ(readFile(scripts / "preinstall"), "echo pre");
    EXPECT_NE(log->output().find("Copying readme.txt\nCopying preinstall\n"), std::string::npos);
}

TEST_F(StagingTest, MakesAPrivateTreeForEveryComponent) {
    PkgComponent fromFiles = component("abcdefghij", "Tool");
    PkgComponent prebuilt = component("klmnopqrst", "Built");
    // A component with a package of its own still gets Root and Scripts folders.
    prebuilt.builtPackageFile = ref("Built.pkg");
    auto installer = installerWith({fromFiles, prebuilt});
    // Both operations share the installer and the parent folder, so the paths can differ only if
    // each build gets its own tree.
    auto first = operationFor(installer, temporary.path(), log);
    auto second = operationFor(installer, temporary.path());
    first->createTemporaryFolders();
    second->createTemporaryFolders();

    fs::path tree = first->temporaryFolderURL();
    EXPECT_NE(tree, second->temporaryFolderURL());
    EXPECT_EQ(tree.parent_path(), buildTreesFolder(temporary.path()));
    // rfind with position 0 can match at the start only, which makes this a test for the prefix.
    EXPECT_EQ(tree.filename().string().rfind("demoinstal-", 0), 0u) << tree;
    // The tree and the folder above it must both be closed to other users.
    for (const fs::path& folder : {tree, tree.parent_path()}) {
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    for (const fs::path& folder :
         {tree / "Build", tree / "Resources", tree / "Components/abcdefghij/Root",
          tree / "Components/abcdefghij/Resources", tree / "Components/abcdefghij/Scripts",
          tree / "Components/klmnopqrst/Root", tree / "Components/klmnopqrst/Scripts"}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    EXPECT_EQ(first->temporaryPackageURL(), tree / "Demo-temp.pkg");
    EXPECT_NE(log->output().find("- Creating Temporary Directories\n" + std::string(55, '-') +
                                 "\nDone\n"),
              std::string::npos);
}

TEST_F(StagingTest, RefusesATreesFolderThatIsNotPrivatelyOurs) {
    // Computes the path; the cases decide what stands there before the build makes its own folder.
    const fs::path trees = buildTreesFolder(temporary.path());
    // A null reason means that the expected text depends on the user running the test.
    struct Case {
        const char* label;
        std::function<void()> make;
        const char* reason;
    };
    TempDir elsewhere;
    const Case cases[] = {
        {"a link to another folder", [&] { fs::create_symlink(elsewhere.path(), trees); },
         "is not a folder."},
        {"a folder others may enter",
         [&] {
             fs::create_directory(trees);
             // Gives the mode 0750: the owner has full access, and read and enter rights for the
             // group are enough to be refused.
             fs::permissions(trees,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         },
         "can be entered by other users."},
        {"a folder of another user",
         [&] {
             fs::create_directory(trees);
             fs::permissions(trees, fs::perms::owner_all);
             // Only a privileged test run can give a folder away.
             if (::chown(trees.c_str(), 65534, 65534) != 0) {
                 // An ordinary user can't give the folder away, so it is opened to all instead and
                 // must be refused for that reason.
                 fs::permissions(trees, fs::perms::all);
             }
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes whatever the previous case left. For a symlink this takes the link away and
        // leaves its target.
        fs::remove_all(trees);
        c.make();
        auto log = quietLog();
        auto operation =
            operationFor(installerWith({component("abcdefghij", "Tool")}), temporary.path(), log);
        try {
            operation->createTemporaryFolders();
            FAIL() << "no error";
        } catch (const ov::OVError& error) {
            // All the cases share this code, so the reason text is what tells them apart.
            EXPECT_EQ(error.code(), EACCES);
            // Follows the chown above: as root the folder changed hands, otherwise the fallback
            // opened it to others.
            const std::string reason = c.reason
                                           ? c.reason
                                           : (::geteuid() == 0 ? "belongs to another user."
                                                               : "can be entered by other users.");
            EXPECT_EQ(error.failureReason(), trees.string() + " " + reason);
        }
        // Nothing may be created through the link before it is refused.
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        // The path is logged before the check, so a refused build still tells which folder is
        // meant.
        EXPECT_NE(log->output().find("\nTemporary directory: " + trees.string() + "\n"),
                  std::string::npos);
    }
}

TEST_F(StagingTest, TreesFolderIsPerUser) {
    // Another account's folder of the old, shared name cannot block our builds.
    fs::create_directory(temporary / "com.orvane.cratewright");
    fs::permissions(temporary / "com.orvane.cratewright", fs::perms::all);
    // The number is the effective user id, the same one the ownership check goes by.
    EXPECT_EQ(buildTreesFolder(temporary.path()).filename().string(),
              "com.orvane.cratewright-" + std::to_string(::geteuid()));
    auto operation = prepare(component("abcdefghij", "Tool"));
    EXPECT_EQ(operation->temporaryFolderURL().parent_path(), buildTreesFolder(temporary.path()));
}

TEST_F(StagingTest, AbandonedTreesGoWhileLockedTreesStay) {
    // Kept alive on purpose: while the operation exists it holds the lock of its tree.
    auto running = prepare(component("abcdefghij", "Tool"));
    const fs::path trees = buildTreesFolder(temporary.path());
    // What a killed build leaves: a tree whose lock file nobody holds; and a tree of an older
    // version without any lock file, which is left alone.
    writeFile(trees / "demoinstal-killed/.lock", "");
    writeFile(trees / "demoinstal-killed/Components/x/Root/big", "payload");
    // Neither this folder nor the stray file has a lock to test, so the cleaning must not take
    // them for abandoned.
    writeFile(trees / "demoinstal-nolock/file", "kept");
    writeFile(trees / "stray-file", "kept");

    // Making a tree is also what clears the abandoned ones, so the checks below look at the effect
    // of this call.
    auto next = prepare(component("abcdefghij", "Tool"));
    EXPECT_FALSE(fs::exists(trees / "demoinstal-killed"));
    EXPECT_TRUE(fs::is_directory(running->temporaryFolderURL() / "Components/abcdefghij/Root"));
    EXPECT_TRUE(fs::exists(trees / "demoinstal-nolock/file"));
    EXPECT_TRUE(fs::exists(trees / "stray-file"));
    // The lock must be there under its final name, with nothing left under the other, because the
    // next build judges the tree by it.
    EXPECT_TRUE(fs::exists(next->temporaryFolderURL() / ".lock"));
    EXPECT_FALSE(fs::exists(next->temporaryFolderURL() / ".lock.new"));

    // Once its build has ended without removing it (the lock is released with the operation),
    // the next build removes the tree.
    const fs::path runningTree = running->temporaryFolderURL();
    // The main queue's pending status changes hold the operation too.
    (void)settledProgress(*running);
    running.reset();
    auto third = prepare(component("abcdefghij", "Tool"));
    EXPECT_FALSE(fs::exists(runningTree));
    // This build still holds its lock, so the third one must leave its tree alone.
    EXPECT_TRUE(fs::exists(next->temporaryFolderURL()));
}

} // namespace
} // namespace cw
