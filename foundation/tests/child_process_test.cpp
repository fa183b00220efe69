/*
 * Runs real commands, many of them short /bin/sh scripts, and checks what they receive and what
 * comes back: output, an exit code or a negated signal number, or an exception when the launch
 * fails. runProcess() serves where a command simply runs to its end. Tests that act on a running
 * command use ChildProcess: start it, poll until its output shows it is ready, then terminate and
 * wait. A detached command is observed through a file it writes.
 */
#include "foundation/child_process.h"
#include "foundation/tests/temp_folder.h"
#include "testing/poll_until.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

ov::ProcessOptions shell(std::string script, std::vector<std::string> extra = {}) {
    ov::ProcessOptions options;
    options.executable = "/bin/sh";
    // With -c, the argument after the script becomes $0, so the final "sh" takes that place and
    // `extra` starts at $1.
    options.arguments = {"-c", std::move(script), "sh"};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    return options;
}

TEST(ChildProcess, PassesArgumentsVerbatimAndCollectsOutputAndExitCode) {
    // Spaces, quotes, "$" and ";" reach the command as they are: no shell parses the arguments.
    const auto result = ov::runProcess(shell(R"(printf '%s|' "$@"; echo problem >&2; exit 3)",
                                             {"a b", "$HOME", "x;y", "'q'", ""}));
    EXPECT_EQ(result.status, 3);
    // printf repeats its format for each argument, so the empty last one still leaves a bar of its
    // own.
    EXPECT_EQ(result.stdoutText, "a b|$HOME|x;y|'q'||");
    EXPECT_EQ(result.stderrText, "problem\n");
}

TEST(ChildProcess, FeedsLargeInputWhileDrainingLargeOutput) {
    // Both directions far exceed a pipe's buffer: a wrapper that wrote all input before reading
    // would deadlock here.
    std::string input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i)
        input += "line " + std::to_string(i) + "\n";
    ov::ProcessOptions options;
    // A name without a slash, so this also relies on the search through PATH.
    options.executable = "cat";
    options.standardInput = input;
    const auto result = ov::runProcess(options);
    EXPECT_EQ(result.status, 0);
    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(result.stdoutText == input);
}

TEST(ChildProcess, UsesWorkingDirectoryAndEnvironmentOverlay) {
    auto options = shell(R"(pwd; printf '%s|%s' "$CW_TEST_VALUE" "$PATH")");
    options.workingDirectory = "/";
    options.environmentOverlay = {{"CW_TEST_VALUE", "over laid"}};
    const auto result = ov::runProcess(options);
    EXPECT_EQ(result.status, 0);
    // PATH is still there because the overlay adds to the inherited environment instead of
    // replacing it.
    EXPECT_EQ(result.stdoutText, "/\nover laid|" + std::string(::getenv("PATH")));
}

TEST(ChildProcess, DoesNotLeakOtherDescriptorsIntoTheCommand) {
    const int fd = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    // Numbers 0 to 2 exist in the command anyway, so a lower one would prove nothing.
    ASSERT_GE(fd, 3);
    const auto result = ov::runProcess(shell("test -e /proc/$$/fd/" + std::to_string(fd)));
    ::close(fd);
    // `test -e` exits with 1 when the path does not exist: the descriptor did not get through.
    EXPECT_EQ(result.status, 1);
}

TEST(ChildProcess, LaunchFailureThrowsNamingTheExecutable) {
    const ov::test::TempFolder folder("child-process");
    const fs::path& dir = folder.path();
    const fs::path notExecutable = dir / "plain.txt";
    ::close(::open(notExecutable.c_str(), O_CREAT | O_WRONLY, 0644));

    struct Case {
        std::string executable;
        std::optional<fs::path> workingDirectory;
    };
    // An absolute path that is missing, a name PATH does not find, a file without execute
    // permission, and a good command with a missing working directory. Even in the last case the
    // error names the executable, not the folder.
    const Case cases[] = {
        {(dir / "missing-tool").string(), std::nullopt},
        {"cw-no-such-command-anywhere", std::nullopt},
        {notExecutable.string(), std::nullopt},
        {"/bin/true", dir / "no-such-folder"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ov::ProcessOptions options;
        options.executable = cases[i].executable;
        options.workingDirectory = cases[i].workingDirectory;
        try {
            ov::ChildProcess process;
            process.start(options);
            ADD_FAILURE() << "case " << i << ": " << cases[i].executable << " started";
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.subject(), cases[i].executable) << "case " << i;
            EXPECT_EQ(error.domain(), ov::kChildProcessErrorDomain);
            EXPECT_NE(error.code(), 0);
            EXPECT_NE(std::string(error.what()).find(cases[i].executable), std::string::npos)
                << "case " << i << ": " << error.what();
        }
    }
}

TEST(ChildProcess, StreamsOutputWhileRunningAndTerminatesWithSigterm) {
    // Declared before `process` and so destroyed after it: the output callback refers to this
    // flag.
    std::atomic<bool> sawFirst{false};
    ov::ChildProcess process;
    // exec replaces the shell with sleep, so the signal reaches the one process there is and no
    // child of the shell stays behind.
    process.start(shell("echo first; exec sleep 30"), [&](std::string_view chunk) {
        if (chunk.find("first") != std::string_view::npos)
            sawFirst = true;
    });
    EXPECT_GT(process.pid(), 0);
    // The command still has 30 seconds to run, so seeing its output now shows that it is delivered
    // as it comes.
    ASSERT_TRUE(cw::testing::pollUntil([&] { return sawFirst.load(); }));
    process.terminate(5s);
    EXPECT_EQ(process.wait(), -SIGTERM);
    EXPECT_EQ(process.wait(), -SIGTERM); // the status is kept
}

TEST(ChildProcess, EscalatesToSigkillWhenTheCommandIgnoresSigterm) {
    std::atomic<bool> ready{false};
    ov::ChildProcess process;
    // "ready" is printed after the trap is set; without waiting for it, SIGTERM could arrive while
    // it still ends the shell.
    process.start(shell("trap '' TERM; echo ready; while :; do sleep 0.01; done"),
                  [&](std::string_view) { ready = true; });
    ASSERT_TRUE(cw::testing::pollUntil([&] { return ready.load(); }));
    const auto start = std::chrono::steady_clock::now();
    process.terminate(100ms);
    // Only the lower bound is checked: SIGKILL must not come before the grace period is over,
    // while an upper bound would depend on the machine's load.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(process.wait(), -SIGKILL);
    process.terminate(); // after exit: nothing to do, no signal to a reused pid
}

TEST(ChildProcess, CommandThatClosesItsInputEarlyDoesNotKillUs) {
    auto options = shell("exec 0<&-; echo done");
    // One MiB is more than a pipe holds by default, so writing goes on after the reader has closed
    // its end. That raises SIGPIPE, whose default action would end this test program.
    options.standardInput = std::string(1 << 20, 'x');
    const auto result = ov::runProcess(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdoutText, "done\n");
}

bool gone(pid_t pid) {
    // A zombie waiting for its reaper runs no more.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // No readable stat line means the process has already been reaped.
    if (!std::getline(stat, text))
        return true;
    // The line reads like "123 (sleep) Z 1", with the state two characters after the closing
    // parenthesis. The search runs from the end because the command name may itself contain
    // parentheses or spaces.
    const size_t close = text.rfind(')');
    return close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(ChildProcess, CommandDiesWithTheThreadThatStartedIt) {
    // What happens when this process is killed outright: the thread that started the command
    // ends without waiting for it.
    ov::ChildProcess process;
    std::thread starter([&process] { process.start(shell("exec sleep 30")); });
    starter.join();
    const pid_t pid = process.pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(cw::testing::pollUntil([&] { return gone(pid); }));
    // SIGKILL shows that the command was ended from outside and did not just finish its sleep.
    EXPECT_EQ(process.wait(), -SIGKILL);
}

TEST(ChildProcess, CommandStartsWithDefaultSignalsWhateverWeIgnore) {
    // An ignored signal stays ignored across exec, so the launcher has to reset it for the
    // command.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    const auto result = ov::runProcess(shell("kill -PIPE $$; echo survived"));
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(result.status, -SIGPIPE);
    // Had SIGPIPE stayed ignored, the shell would have gone on to print "survived".
    EXPECT_EQ(result.stdoutText, "");
}

TEST(ChildProcess, LaunchesWithAStandardDescriptorClosed) {
    // The pipes then take the lowest free numbers; the command still gets them in their places.
    const int saved = ::dup(STDIN_FILENO);
    ::close(STDIN_FILENO);
    auto options = shell("cat; echo out; echo err >&2");
    options.standardInput = "in\n";
    // Declared outside the try block, and exceptions are swallowed, so that standard input is
    // restored first; the checks on the output then report a failed run.
    ov::ProcessResult result;
    try {
        result = ov::runProcess(options);
    } catch (...) {
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdoutText, "in\nout\n");
    EXPECT_EQ(result.stderrText, "err\n");
}

} // namespace

// The sixth field of /proc/<pid>/stat is the session, which equals the pid for a session leader.
// The descriptors listed are those of the shell ($$), so the one ls opens for the folder is not
// counted. grep drops variables the shell sets by itself.
TEST(ChildProcessDetached, RunsInItsOwnSessionWithOnlyTheGivenEnvironment) {
    ov::test::TempFolder folder("cw-detached");
    const fs::path report = folder.path() / "report";
    // The command writes its session, its descriptors and its environment, then a marker.
    auto options = shell(R"((echo "$(cut -d' ' -f6 /proc/$$/stat) $$"; ls /proc/$$/fd | wc -l;
                             env | grep -v '^PWD=\|^SHLVL=\|^_=' | sort) > "$1.tmp"
                            mv "$1.tmp" "$1")",
                         {report.string()});
    options.inheritEnvironment = false;
    options.environmentOverlay = {{"PATH", "/usr/bin:/bin"}, {"ONLY", "this"}};
    const pid_t pid = ov::startDetached(options);
    ASSERT_GT(pid, 0);
    // The report appears under this name only through the final mv, so once it exists it is
    // complete.
    ASSERT_TRUE(cw::testing::pollUntil([&] { return fs::exists(report); }));
    const std::string text = ov::test::readFile(report);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              std::to_string(pid) + " " + std::to_string(pid)); // session leader
    // Standard input, output and error only.
    EXPECT_NE(text.find("\n3\n"), std::string::npos) << text;
    // The names are sorted, so these two lines standing together also show that no variable falls
    // between them.
    EXPECT_NE(text.find("ONLY=this\nPATH=/usr/bin:/bin\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("HOME="), std::string::npos) << text;
}

// A failed launch must still reach the caller, although nobody waits for a detached command.
TEST(ChildProcessDetached, MissingExecutableThrows) {
    ov::ProcessOptions options;
    options.executable = "/nonexistent/command";
    EXPECT_THROW(ov::startDetached(options), ov::OVError);
}
