// The tool as a user meets it when things go wrong: hostile destinations, interruptions, a build
// killed outright, a closed standard output.
#include "app/build/build_working_tree.h"
#include "testing/poll_until.h"
#include "tool/tests/tool_test_support.h"

#include <array>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cw {
namespace {

using namespace tool_testing;
using namespace std::chrono_literals;

// Every file under `root` (except `skipped`) with its size and a checksum of its bytes, one line
// each, so that two listings differ when anything was added, removed or changed.
std::string checksumListing(const fs::path& root, const fs::path& skipped) {
    // Each entry becomes one line: "a -> b" for a link, "notes.txt 5 <hash>" for a file holding
    // the five bytes "notes", and "sub/" for a folder. Modes and times are not recorded, so
    // changing only those goes unnoticed.
    std::vector<std::string> lines;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::end(entry); ++entry) {
        // An empty `skipped` matches no entry, so the whole tree is listed. Without turning off
        // the pending recursion, the iterator would leave out the folder's own line but still walk
        // into it.
        if (entry->path() == skipped) {
            entry.disable_recursion_pending();
            continue;
        }
        std::string line = entry->path().lexically_relative(root).string();
        // Links come first because is_regular_file() follows them, so a link to a file would
        // otherwise be listed by its target's contents. The iterator does not enter linked folders
        // by default.
        if (entry->is_symlink()) {
            line += " -> " + fs::read_symlink(entry->path()).string();
        } else if (entry->is_regular_file()) {
            const std::string bytes = readFile(entry->path());
            // std::hash need only give equal results within one run of a program, which is enough
            // here because both listings are made by the same test.
            line += " " + std::to_string(bytes.size()) + " " +
                    std::to_string(std::hash<std::string>{}(bytes));
        } else {
            line += "/";
        }
        lines.push_back(line);
    }
    // Directory iteration has no specified order; sorting keeps two listings of an unchanged tree
    // equal.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Whether the process is gone (a zombie counts as gone: it runs no more).
bool processGone(pid_t pid) {
    // With no such process the file cannot be opened, the read fails and the answer is true.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return true;
    }
    // The process name stands in parentheses and may itself hold spaces or a closing one, so the
    // search runs from the end. The state letter is two characters on: in "123 (sleep) S 1" the
    // parenthesis is at 10 and the state at 12, and S is not Z, so the process still runs.
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A file that does not exist yet gives an empty list, so tests can poll this before any tool has
// started. Ids keep the order in which they were appended.
std::vector<pid_t> pidsIn(const fs::path& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (pid_t pid; in >> pid;) {
        pids.push_back(pid);
    }
    return pids;
}

class BuildSafety : public ::testing::Test {
protected:
    // The script ends in exec, so the sleep keeps the id noted by $$ and that id can be watched
    // until the process is gone. Mode 0700 makes the script executable.
    void SetUp() override {
        fs::copy(fs::path(CW_SOURCE_DIR) / "examples/Hello", m_dir / "Hello",
                 fs::copy_options::recursive);
        // A pkgbuild that notes its process id and then takes its time; with FAST set it fails
        // at once.
        writeFile(m_fakeTools / "pkgbuild",
                  "#!/bin/sh\n[ -n \"$FAST\" ] && exit 1\necho $$ >> \"$PIDS\"\nexec sleep 30\n",
                  0700);
    }

    // Builds started in the same test share one pids file, so the number of ids tells how many
    // have reached pkgbuild.
    [[nodiscard]] std::map<std::string, std::string> slowEnvironment() const {
        auto environment = m_home.environment();
        environment["CRATEWRIGHT_TOOLS_DIR"] = m_fakeTools.string();
        environment["PIDS"] = (m_dir / "pids").string();
        return environment;
    }

    // Starts a build with the slow pkgbuild; its output is collected into `output`.
    void startSlowBuild(ov::ChildProcess& process, const std::string& document,
                        const std::string& destination, std::string& output,
                        std::map<std::string, std::string> extra = {}) {
        // The process is started directly rather than through runTool, so the home's folders are
        // made here. Folders that exist already are left alone, which lets a second build use the
        // same home.
        for (const char* folder : {"config", "data", "state", "cache", "home", "tmp"}) {
            fs::create_directories(m_home.root / folder);
        }
        ov::ProcessOptions options;
        options.executable = toolExecutable().string();
        options.arguments = {"build", document, destination, "-skipSigningAndNotarization"};
        options.workingDirectory = m_dir.path();
        options.environmentOverlay = slowEnvironment();
        // Applied last, so an extra value wins over one of the same name from slowEnvironment().
        for (auto& [name, value] : extra) {
            options.environmentOverlay[name] = value;
        }
        // The callback keeps a reference to `output`, so the string must outlive the process. The
        // tests declare the string first, which has it destroyed last.
        process.start(options, [&output](std::string_view chunk) { output.append(chunk); });
    }

    [[nodiscard]] fs::path treesFolder() const { return buildTreesFolder(m_home.root / "tmp"); }
    // A missing folder counts as no trees, as when a build ended before making one.
    [[nodiscard]] std::vector<std::string> trees() const {
        std::vector<std::string> names;
        if (fs::exists(treesFolder())) {
            for (const auto& entry : fs::directory_iterator(treesFolder())) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // An interrupted build ends without removing its tree; the lock it leaves free lets the next
    // build remove it.
    [[nodiscard]] bool treeGoesWithTheNextBuild() const {
        // The removal runs in the test's own process instead of starting another build. Call this
        // only after wait() has returned: a build still running holds its lock, so its tree would
        // stay and the result would be false.
        if (fs::exists(treesFolder())) {
            removeAbandonedBuildTrees(treesFolder());
        }
        return trees().empty();
    }

    // Must stay the first member: members are initialised in the order declared, and the two below
    // are built from this path.
    TempDir m_dir;
    ToolHome m_home{m_dir / "home-root"};
    fs::path m_fakeTools = m_dir / "fake-tools";
};

TEST_F(BuildSafety, HostileDestinationsAreRefusedAndNothingIsTouched) {
    writeFile(m_dir / "dist/old.pkg", "an older package");
    writeFile(m_dir / "dist/notes.txt", "notes");
    fs::create_directories(m_dir / "locked");
    // Read and execute rights let the listing enter the folder, while the missing write right
    // forbids creating a file in it.
    fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string destination;
        std::string issue;
    };
    // Each issue is a fragment of the expected message. The destination new.pkg does not exist,
    // but is refused because it would lie inside the payload folder.
    std::vector<Case> cases = {
        {"dist", "is a folder"},
        {".", "is a folder"},
        {"Hello/Hello.cratewright", "is the project document"},
        {"Hello/payload/Hello.app/new.pkg", "which the build reads"},
        {"Hello/payload/Hello.app/Contents/Info.plist", "which the build reads"},
        {"Hello/scripts/postinstall", "which the build reads"},
        {"missing/Hello.pkg", "does not exist"},
    };
    // Root is not held back by permission bits, so this case would not be refused there.
    if (::geteuid() != 0) {
        cases.push_back({"locked/Hello.pkg", "is not writable"});
    }
    // Taken after the setup above is complete, so later differences can only come from the builds.
    // The tool's home is left out because this check concerns the user's files.
    const std::string before = checksumListing(m_dir.path(), m_home.root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        ov::ProcessResult result = runTool(
            m_home,
            {"build", "Hello/Hello.cratewright", c.destination, "-skipSigningAndNotarization"},
            m_dir.path());
        EXPECT_EQ(result.status, 6);
        EXPECT_NE(result.stdoutText.find("\u2022 The destination"), std::string::npos)
            << result.stdoutText;
        EXPECT_NE(result.stdoutText.find(c.issue), std::string::npos) << result.stdoutText;
        // The heading must be absent: the refusal has to come before the build reaches its
        // temporary folders, not after part of the work.
        EXPECT_EQ(result.stdoutText.find("Creating Temporary Directories"), std::string::npos);
        // Compared after each case rather than once at the end, so the trace names the destination
        // that caused a change.
        EXPECT_EQ(checksumListing(m_dir.path(), m_home.root), before);
    }
    EXPECT_TRUE(trees().empty());
    fs::permissions(m_dir / "locked", fs::perms::owner_all);
}

TEST_F(BuildSafety, LongNamesAndOtherFileSystemsReachTheDestination) {
    // The working tree lives in TMPDIR; shared memory is usually another file system.
    std::vector<fs::path> folders = {m_dir / "out"};
    struct stat shm {
    }, tmp{};
    // The folder has to exist before stat() can tell which file system it is on.
    fs::create_directories(m_home.root / "tmp");
    // Different st_dev values mean different file systems, between which a plain rename fails. If
    // a condition does not hold, the test still runs with the first folder alone.
    if (::stat("/dev/shm", &shm) == 0 && ::stat((m_home.root / "tmp").c_str(), &tmp) == 0 &&
        shm.st_dev != tmp.st_dev && ::access("/dev/shm", W_OK) == 0) {
        // The process id keeps test runs going on at the same time out of each other's folder.
        folders.push_back(fs::path("/dev/shm") / ("cw-build-safety-" + std::to_string(::getpid())));
    } else {
        std::cout << "note: no /dev/shm on another file system; building to one file system only\n";
    }
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        fs::create_directories(folder);
        // A valid name of 250 bytes, and an older package there that the build replaces.
        const fs::path destination = folder / (std::string(246, 'h') + ".pkg");
        // The name is 246 + 4 = 250 bytes, and Linux file systems commonly allow 255, so a
        // temporary name made by adding more than five bytes to it would not fit.
        writeFile(destination, "an older package");
        ov::ProcessResult result = runTool(m_home,
                                           {"build", "Hello/Hello.cratewright",
                                            destination.string(), "-skipSigningAndNotarization"},
                                           m_dir.path());
        EXPECT_EQ(result.status, 0) << result.stdoutText;
        // A flat package is a xar archive, which starts with these four bytes; the older text
        // would give "an o".
        EXPECT_EQ(readFile(destination).substr(0, 4), "xar!");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // The exact list also catches a temporary file left beside the package.
        EXPECT_EQ(names, std::vector<std::string>{destination.filename().string()});
        // This folder lies outside m_dir, so the test has to remove it itself.
        if (folder != m_dir / "out") {
            fs::remove_all(folder);
        }
    }
    // A build that ran to its end removes its own tree, so no later clean-up is needed here.
    EXPECT_TRUE(trees().empty());
}

TEST_F(BuildSafety, InterruptionsCancelTheBuildAndLeaveNothingBehind) {
    writeFile(m_dir / "Hello.pkg", "an older package");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        // An id left from the previous signal would satisfy the poll below at once, before the new
        // build had reached pkgbuild. In the first round there is no file, and remove() simply
        // returns false.
        fs::remove(m_dir / "pids");
        std::string output;
        ov::ChildProcess build;
        startSlowBuild(build, "Hello/Hello.cratewright", "Hello.pkg", output);
        ASSERT_TRUE(cw::testing::pollUntil([&] { return pidsIn(m_dir / "pids").size() == 1; }))
            << output;
        // This is a child of the tool, not of the test, so it cannot be waited for and is watched
        // through /proc instead.
        const pid_t tool = pidsIn(m_dir / "pids")[0];
        EXPECT_EQ(trees().size(), 1u);

        ::kill(build.pid(), signal);
        // An exit status of 12 shows that the tool handled the signal; death by the signal itself
        // would come back as a negative number.
        EXPECT_EQ(build.wait(), 12) << output;
        EXPECT_NE(output.find("Cancelling\u2026"), std::string::npos) << output;
        EXPECT_NE(output.find("### Build Cancelled"), std::string::npos) << output;
        EXPECT_TRUE(cw::testing::pollUntil([&] { return processGone(tool); }));
        EXPECT_TRUE(treeGoesWithTheNextBuild());
        EXPECT_EQ(readFile(m_dir / "Hello.pkg"), "an older package");
    }
}

TEST_F(BuildSafety, AnInterruptionRightAfterStartCancelsOrEndsTheToolCleanly) {
    // Signals sent at once and a little later, so some arrive while the tool is still starting
    // and reading the document, before the build has an operation to cancel.
    writeFile(m_dir / "Hello.pkg", "an older package");
    // The remainder picks the signal and the quotient the delay, so each signal is tried at 0, 4,
    // and so on up to 28 ms. Attempt 7 gives 7 % 3 = 1, SIGTERM, and 7 / 3 = 2, 8 ms.
    for (int attempt = 0; attempt < 24; ++attempt) {
        const int signal = std::array{SIGINT, SIGTERM, SIGHUP}[attempt % 3];
        SCOPED_TRACE("attempt " + std::to_string(attempt) + ", " + ::strsignal(signal));
        std::string output;
        ov::ChildProcess build;
        startSlowBuild(build, "Hello/Hello.cratewright", "Hello.pkg", output);
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * (attempt / 3)));
        ::kill(build.pid(), signal);
        const int status = build.wait();
        // Before main() the default action still ends the tool, which has made nothing yet; from
        // then on the build is cancelled as a user's Cancel would.
        EXPECT_TRUE(status == 12 || status == -signal) << status << "\n" << output;
        if (status == 12) {
            EXPECT_NE(output.find("### Build Cancelled"), std::string::npos) << output;
        }
        // Also holds when the tool ended before it made any tree, since a missing folder counts as
        // empty.
        EXPECT_TRUE(treeGoesWithTheNextBuild()) << output;
        EXPECT_EQ(readFile(m_dir / "Hello.pkg"), "an older package");
    }
}

TEST_F(BuildSafety, AnInterruptedSigningLeavesOnlyTheOldPackage) {
    // Our real tools, except a productsign that starts writing beside its output and then waits.
    const fs::path tools = m_dir / "signing-tools";
    fs::create_directories(tools);
    for (const auto& entry : fs::directory_iterator(CW_TOOLS_OUTPUT_DIR)) {
        fs::create_symlink(entry.path(), tools / entry.path().filename());
    }
    // Removes only the link. Writing to the path with the link in place would go through it and
    // overwrite the real productsign.
    fs::remove(tools / "productsign");
    // The empty loop leaves the last argument in $last, so /a/b/c.pkg leads to /a/b/.partial. The
    // id is written after the partial file, so whoever sees the id can rely on the file being
    // there.
    writeFile(tools / "productsign",
              "#!/bin/sh\nfor last; do :; done\nout=$(dirname \"$last\")/.partial\n"
              "echo partial > \"$out\"\necho $$ >> \"$PIDS\"\nexec sleep 30\n",
              0700);
    fs::create_directories(m_dir / "out");
    writeFile(m_dir / "out/Hello.pkg", "an older package");
    // The example signs nothing as it comes; this build signs.
    std::string project = readFile(m_dir / "Hello/Hello.cratewright");
    const std::string unsignedScheme = "\"gatekeeperScheme\": \"none\"";
    // Checked first because replace() throws when given the position of text that was not found.
    ASSERT_NE(project.find(unsignedScheme), std::string::npos);
    project.replace(project.find(unsignedScheme), unsignedScheme.size(),
                    "\"gatekeeperScheme\": \"codeSignOnly\"");
    writeFile(m_dir / "Hello/Hello.cratewright", project);
    const std::string before = checksumListing(m_dir / "out", {});

    std::string output;
    ov::ChildProcess build;
    // startSlowBuild() does not fit here: it uses the fake pkgbuild and skips signing, while this
    // build has to get as far as productsign.
    for (const char* folder : {"config", "data", "state", "cache", "home", "tmp"}) {
        fs::create_directories(m_home.root / folder);
    }
    ov::ProcessOptions options;
    options.executable = toolExecutable().string();
    options.arguments = {"build", "Hello/Hello.cratewright", "out/Hello.pkg", "-identity", "X"};
    options.workingDirectory = m_dir.path();
    options.environmentOverlay = m_home.environment();
    options.environmentOverlay["CRATEWRIGHT_TOOLS_DIR"] = tools.string();
    options.environmentOverlay["PIDS"] = (m_dir / "pids").string();
    build.start(options, [&output](std::string_view chunk) { output.append(chunk); });
    // Only productsign writes an id in this setup, so one id means that packaging is over and
    // signing has begun.
    ASSERT_TRUE(cw::testing::pollUntil([&] { return pidsIn(m_dir / "pids").size() == 1; }))
        << output;
    EXPECT_NE(checksumListing(m_dir / "out", {}), before) << "the partial file is there";

    ::kill(build.pid(), SIGTERM);
    EXPECT_EQ(build.wait(), 12) << output;
    // Equal listings show both that the partial file is gone and that the old package kept its
    // bytes.
    EXPECT_EQ(checksumListing(m_dir / "out", {}), before);
    EXPECT_TRUE(treeGoesWithTheNextBuild());
}

// Replaces the pkgbuild from SetUp(). A signal ignored by the shell stays ignored across exec, so
// the sleep ignores SIGTERM as well.
TEST_F(BuildSafety, ASecondInterruptionEndsTheToolAtOnce) {
    // A tool that ignores SIGTERM keeps the first cancellation waiting for its grace period.
    writeFile(m_fakeTools / "pkgbuild",
              "#!/bin/sh\necho $$ >> \"$PIDS\"\ntrap '' TERM\nexec sleep 30\n", 0700);
    std::string output;
    ov::ChildProcess build;
    startSlowBuild(build, "Hello/Hello.cratewright", "Hello.pkg", output);
    ASSERT_TRUE(cw::testing::pollUntil([&] { return pidsIn(m_dir / "pids").size() == 1; }))
        << output;
    const pid_t tool = pidsIn(m_dir / "pids")[0];
    ::kill(build.pid(), SIGINT);
    // The second signal must wait for this text: signals of one kind do not queue, so two sent
    // close together could arrive as one.
    ASSERT_TRUE(
        cw::testing::pollUntil([&] { return output.find("Cancelling") != std::string::npos; }));
    const auto start = std::chrono::steady_clock::now();
    ::kill(build.pid(), SIGINT);
    EXPECT_EQ(build.wait(), 12);
    // Sooner than the 5 s a first cancellation grants the tool; anything shorter shows the second
    // interruption did not wait, whatever the machine's load.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The tool went with us even though it ignored the cancellation.
    EXPECT_TRUE(cw::testing::pollUntil([&] { return processGone(tool); }));
}

TEST_F(BuildSafety, AKilledBuildsTreeGoesWithTheNextBuildWhileARunningBuildKeepsItsOwn) {
    // A second project gives the two builds different uids, which the check on the remaining tree
    // depends on.
    ASSERT_EQ(runTool(m_home, {"create", "Other.cratewright"}, m_dir.path()).status, 0);
    std::string runningOutput, killedOutput;
    ov::ChildProcess running, killed;
    startSlowBuild(running, "Hello/Hello.cratewright", "Hello.pkg", runningOutput);
    // Waiting here before starting the other build fixes the order of the ids: tools[0] belongs to
    // `running` and tools[1] to `killed`.
    ASSERT_TRUE(cw::testing::pollUntil([&] { return pidsIn(m_dir / "pids").size() == 1; }));
    startSlowBuild(killed, "Other.cratewright", "Other.pkg", killedOutput);
    ASSERT_TRUE(cw::testing::pollUntil([&] { return pidsIn(m_dir / "pids").size() == 2; }));
    const std::vector<pid_t> tools = pidsIn(m_dir / "pids");
    ASSERT_EQ(trees().size(), 2u);

    ::kill(killed.pid(), SIGKILL);
    // SIGKILL cannot be caught, so the build has no chance to clean up after itself.
    EXPECT_EQ(killed.wait(), -SIGKILL);
    // Its pkgbuild dies with it; its tree stays until the next build.
    EXPECT_TRUE(cw::testing::pollUntil([&] { return processGone(tools[1]); }));
    EXPECT_FALSE(processGone(tools[0]));
    EXPECT_EQ(trees().size(), 2u);

    // FAST makes pkgbuild fail at once, hence status 6. A failed build is enough, since it still
    // has to clear the killed build's tree, and its own must be gone too for one to be left.
    ov::ProcessResult next =
        runTool(m_home, {"build", "Other.cratewright", "Other.pkg", "-skipSigningAndNotarization"},
                m_dir.path(), {{"CRATEWRIGHT_TOOLS_DIR", m_fakeTools.string()}, {"FAST", "1"}});
    EXPECT_EQ(next.status, 6) << next.stdoutText;
    const std::vector<std::string> left = trees();
    ASSERT_EQ(left.size(), 1u);
    std::ifstream document(m_dir / "Hello/Hello.cratewright");
    std::stringstream text;
    text << document.rdbuf();
    // A tree's name starts with the project's uid and a hyphen, so "abc-1" gives "abc". This
    // relies on the example's uid having no hyphen itself. The quotes in the search below make it
    // match a whole JSON string.
    const std::string uid = left[0].substr(0, left[0].find('-'));
    EXPECT_NE(text.str().find("\"" + uid + "\""), std::string::npos)
        << "the running build's tree " << left[0] << " is the one left";

    ::kill(running.pid(), SIGTERM);
    EXPECT_EQ(running.wait(), 12) << runningOutput;
    EXPECT_TRUE(treeGoesWithTheNextBuild());
}

// After one line head exits and closes the pipe, so later writes by the tool fail. If SIGPIPE kept
// its default action, the tool would die and the shell would report 128 + 13 = 141 instead of 0.
TEST_F(BuildSafety, AClosedStandardOutputDoesNotStopTheBuild) {
    ov::ProcessOptions options;
    // PIPESTATUS exists in bash but not in plain sh; it gives the tool's own status, where $?
    // would give that of head. The first argument after the script becomes $0, here the tool's
    // path.
    options.executable = "/bin/bash";
    // The paths arrive as arguments, never as part of the script.
    options.arguments = {"-c",
                         "\"$0\" build \"$1\" \"$2\" -skipSigningAndNotarization | head -1; "
                         "exit \"${PIPESTATUS[0]}\"",
                         toolExecutable().string(), "Hello/Hello.cratewright", "Hello.pkg"};
    options.workingDirectory = m_dir.path();
    options.environmentOverlay = m_home.environment();
    for (const char* folder : {"config", "data", "state", "cache", "home", "tmp"}) {
        fs::create_directories(m_home.root / folder);
    }
    ov::ProcessResult result = ov::runProcess(options);
    EXPECT_EQ(result.status, 0) << result.stderrText;
    // One line is all that head passes on.
    EXPECT_EQ(std::count(result.stdoutText.begin(), result.stdoutText.end(), '\n'), 1);
    EXPECT_EQ(readFile(m_dir / "Hello.pkg").substr(0, 4), "xar!");
    EXPECT_TRUE(trees().empty());
}

} // namespace
} // namespace cw
