/*
 * Runs small real commands through PITask and checks the status, the captured output and what
 * reaches the log. executeCommand blocks until the tool ends, so the test that cancels a running
 * tool starts it on a second thread. The timing of waiting and heartbeat lines is static state
 * shared by all tasks; tests that shorten it must put it back, or later tests would run with it.
 * Several tests depend on short sleeps and therefore check lower bounds, not exact counts, for
 * repeated lines.
 */
#include "app/build/build_log.h"
#include "app/build/pi_task.h"
#include "testing/poll_until.h"
#include "testing/temporary_folder.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace cw {
namespace {

using namespace std::chrono_literals;

struct QuietLog : BuildLog {
    // Turns off the console only; output() still returns the text these tests compare.
    QuietLog() { setOutputToConsole(false); }
};

// Restores the normal timing after a test that shortens it.
struct ShortIntervals {
    explicit ShortIntervals(PITask::Intervals intervals) { PITask::setIntervals(intervals); }
    // Goes back to the default intervals, not to those in force before, so nested use would not
    // restore the outer values.
    ~ShortIntervals() { PITask::setIntervals(PITask::Intervals{}); }
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    // The search resumes one character after each match, so overlapping matches count as well.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

TEST(PITask, ReturnsTheStatusAndJoinedOutput) {
    QuietLog log;
    PITask task;
    std::string output;
    int status = task.executeCommand("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"},
                                     std::nullopt, &output, &log, true);
    EXPECT_EQ(status, 3);
    EXPECT_NE(output.find("out\n"), std::string::npos);
    EXPECT_NE(output.find("err\n"), std::string::npos);
    // In joined mode there is no separate error text at all: the optional is unset, not empty.
    EXPECT_FALSE(task.stderrData().has_value());
    EXPECT_NE(log.output().find("out\n"), std::string::npos);
}

TEST(PITask, KeepsStandardErrorApartWhenAsked) {
    QuietLog log;
    PITask task;
    // Must come before executeCommand, which decides by it where standard error goes.
    task.setOutputIncludesStandardError(false);
    std::string output;
    int status = task.executeCommand("/bin/sh", {"-c", "echo out; echo err >&2"}, std::nullopt,
                                     &output, &log, true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "out\n");
    ASSERT_TRUE(task.stderrData().has_value());
    EXPECT_EQ(*task.stderrData(), "err\n");
    // Both still reach the log as they arrive.
    EXPECT_NE(log.output().find("out\n"), std::string::npos);
    EXPECT_NE(log.output().find("err\n"), std::string::npos);
}

TEST(PITask, StreamsNothingIntoTheLogWithoutLogOutput) {
    QuietLog log;
    PITask task;
    std::string output;
    task.executeCommand("/bin/echo", {"quiet"}, std::nullopt, &output, &log, false);
    // logOutput false silences the log but does not stop the output from being collected.
    EXPECT_EQ(output, "quiet\n");
    EXPECT_EQ(log.output().find("quiet"), std::string::npos);
}

// cat ends only at the end of its input, so a normal return also shows that the task closes the
// tool's input after writing. The null log is accepted here.
TEST(PITask, WritesTheInputToTheTool) {
    PITask task;
    std::string output;
    int status =
        task.executeCommand("/bin/cat", {}, std::string("hello\n"), &output, nullptr, false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "hello\n");
}

TEST(PITask, ReportsALaunchFailureAsMinus999) {
    QuietLog log;
    PITask task;
    // Starts with text in it to show that a failed launch clears the caller's string instead of
    // leaving an old result.
    std::string output = "stale";
    int status = task.executeCommand("/nonexistent/tool", {"x"}, std::nullopt, &output, &log, true);
    EXPECT_EQ(status, PITask::kLaunchFailedStatus);
    EXPECT_EQ(output, "");
    EXPECT_NE(log.output().find("Exception thrown during launch: "), std::string::npos);
    EXPECT_NE(log.output().find("/nonexistent/tool"), std::string::npos);
}

TEST(PITask, CancelTerminatesTheRunningTool) {
    PITask task;
    cw::testing::TemporaryFolder folder;
    const std::string marker = (folder.path() / "started").string();
    auto started = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&task, &marker] {
        // With sh -c the first argument after the script becomes $0, here the marker path. exec
        // replaces the shell by sleep, so the signal reaches the sleeping process itself and
        // leaves no child behind.
        return task.executeCommand("/bin/sh", {"-c", "echo > \"$0\"; exec sleep 30", marker},
                                   std::nullopt, nullptr, nullptr, false);
    });
    // Cancelled once the tool is surely running, not before its launch.
    ASSERT_TRUE(cw::testing::pollUntil([&] { return std::filesystem::exists(marker); }));
    task.cancel();
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    // A tool ended by a signal reports the negated signal number; 15 is SIGTERM.
    EXPECT_EQ(run.get(), -15);
    EXPECT_TRUE(task.cancelled());
    // Well under the 30 seconds of the sleep, so the tool was cut short and did not simply finish.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(PITask, CancelBeforeTheLaunchEndsTheToolRightAway) {
    PITask task;
    // The request is remembered: a task cancelled before it has a process still ends the tool it
    // launches next, with the same -15.
    task.cancel();
    auto started = std::chrono::steady_clock::now();
    int status = task.executeCommand("/bin/sleep", {"30"}, std::nullopt, nullptr, nullptr, false);
    EXPECT_EQ(status, -15);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(PITask, KeepsACharacterWholeWhenAReadSplitsIt) {
    QuietLog log;
    PITask task;
    // "é" is written as two bytes with a pause between them, so they arrive in two reads.
    task.executeCommand("/bin/sh", {"-c", "printf 'caf\\303'; sleep 0.3; printf '\\251!\\n'"},
                        std::nullopt, nullptr, &log, true);
    // (The heartbeat line may come between the two reads.)
    const std::string text = log.output();
    // Octal 303 and 251 are the bytes C3 and A9, which together encode "é".
    EXPECT_NE(text.find("\xC3\xA9!\n"), std::string::npos) << text;
    // C3 alone read as Mac OS Roman is the square root sign, whose UTF-8 form is searched for
    // here. Finding it would mean the first read was decoded without waiting for the second byte.
    EXPECT_EQ(text.find("\xE2\x88\x9A"), std::string::npos) << "0xC3 decoded alone: " << text;
}

TEST(PITask, DecodesBytesThatAreNotUtf8AsMacOSRoman) {
    QuietLog log;
    PITask task;
    std::string output;
    task.executeCommand("/bin/sh", {"-c", "printf 'caf\\216\\n'"}, std::nullopt, &output, &log,
                        true);
    // Octal 216 is 8E, which cannot stand alone in UTF-8 but is "é" in Mac OS Roman, so both
    // output and log receive it as proper UTF-8.
    EXPECT_EQ(output, "caf\xC3\xA9\n");
    EXPECT_NE(log.output().find("caf\xC3\xA9\n"), std::string::npos);
}

// The second interval spaces the heartbeat and is an hour here to keep it out; the third, 150 ms,
// is the silence that brings a waiting line. A silence of 0.5 seconds has room for about three,
// hence "at least 2". Each shows 0 because not a full second has passed.
TEST(PITask, WritesWaitingLinesWhileTheToolIsSilent) {
    ShortIntervals timing(
        {std::chrono::milliseconds(10), std::chrono::hours(1), std::chrono::milliseconds(150)});
    {
        QuietLog log;
        PITask task;
        task.executeCommand("/bin/sleep", {"0.5"}, std::nullopt, nullptr, &log, true);
        const std::string text = log.output();
        EXPECT_EQ(count(text, "... Waiting for response.\n"), 1u) << text;
        EXPECT_GE(count(text, "... 0 seconds\n"), 2u) << text;
        EXPECT_EQ(count(text, "Waiting for more output"), 0u) << text;
    }
    {
        QuietLog log;
        PITask task;
        task.executeCommand("/bin/sh", {"-c", "echo hi; sleep 0.5"}, std::nullopt, nullptr, &log,
                            true);
        const std::string text = log.output();
        // The heading appears once per silence and depends on whether the tool has written
        // anything yet.
        EXPECT_EQ(count(text, "... Waiting for more output.\n"), 1u) << text;
        EXPECT_EQ(count(text, "Waiting for response"), 0u) << text;
        EXPECT_GE(count(text, "... 0 seconds\n"), 2u) << text;
    }
}

// An interval of zero allows repeated heartbeats within 0.2 seconds; an hour allows none in the
// same time.
TEST(PITask, WritesTheHeartbeatAtMostOncePerInterval) {
    ShortIntervals timing(
        {std::chrono::milliseconds(10), std::chrono::milliseconds(0), std::chrono::hours(1)});
    QuietLog log;
    PITask task;
    task.executeCommand("/bin/sleep", {"0.2"}, std::nullopt, nullptr, &log, true);
    EXPECT_GE(count(log.output(), "...\n"), 2u);

    // Replaces the values while timing is still in scope, so its destructor resets these too.
    PITask::setIntervals(
        {std::chrono::milliseconds(10), std::chrono::hours(1), std::chrono::hours(1)});
    QuietLog quiet;
    PITask later;
    later.executeCommand("/bin/sleep", {"0.2"}, std::nullopt, nullptr, &quiet, true);
    EXPECT_EQ(count(quiet.output(), "...\n"), 0u);
}

} // namespace
} // namespace cw
