/*
 * Checks the crash report writer from outside the process that dies, because the signal under test
 * would end the test program too. The parent first learns from the wait status how the child
 * ended, then examines the report's name, permissions and text. A second test covers an
 * installation that has to fail.
 */
#include "foundation/crash_report_writer.h"
#include "testing/temporary_folder.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A child process installs the writer and dies of the signal; the report is what it left behind.
TEST(CrashReportWriter, AFatalSignalLeavesAReportAndStillEndsTheProcess) {
    struct Case {
        int signal;
        const char* line;
    };
    const Case cases[] = {
        {SIGSEGV, "Signal: 11 (SIGSEGV)"},
        {SIGABRT, "Signal: 6 (SIGABRT)"},
        {SIGFPE, "Signal: 8 (SIGFPE)"},
    };
    for (const Case& c : cases) {
        cw::testing::TemporaryFolder folder("cw-crash-report");
        // Neither level of this path is made here; installing the writer has to create both.
        const fs::path crashes = folder / "state/crashes";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves through _exit so that it does not run the parent's exit handlers or
            // flush its copied buffers. Code 3 means the installation failed, 4 that the signal
            // was survived; either one makes WIFSIGNALED false in the parent.
            if (!ov::installCrashReportWriter(crashes, "Program",
                                              "Process: Program\nVersion: 42\n"))
                ::_exit(3);
            ::raise(c.signal);
            ::_exit(4);
        }
        int status = 0;
        // Once the child has been reaped, nothing can still be writing to the report.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.line << ": the signal still ends the process";
        EXPECT_EQ(WTERMSIG(status), c.signal);

        std::vector<fs::path> reports;
        for (const auto& entry : fs::directory_iterator(crashes))
            reports.push_back(entry.path());
        ASSERT_EQ(reports.size(), 1u) << c.line;
        const fs::path& report = reports.front();
        EXPECT_EQ(report.extension(), ov::kCrashReportExtension);
        EXPECT_TRUE(report.filename().string().starts_with("Program-"));
        // The mode must be exactly 0600, so other users cannot read the report.
        EXPECT_EQ(fs::status(report).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        std::ifstream in(report);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(text.starts_with("Process: Program\nVersion: 42\n")) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        const auto backtrace = text.find("Backtrace:\n");
        ASSERT_NE(backtrace, std::string::npos) << text;
        // The heading takes 11 characters, so this requires at least 10 more after it.
        EXPECT_GT(text.size(), backtrace + 20) << "frames follow";
    }
}

TEST(CrashReportWriter, AFolderThatCannotBeMadeInstallsNothing) {
    cw::testing::TemporaryFolder folder("cw-crash-report");
    // A regular file cannot have a folder beneath it, so creation fails even for root.
    const fs::path file = folder.write("file", "x");
    EXPECT_FALSE(ov::installCrashReportWriter(file / "crashes", "Program", ""));
}

} // namespace
