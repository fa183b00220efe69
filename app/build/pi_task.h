// The runner of one external command of a build: it launches the tool, streams its output into a
// build log as it arrives, writes short waiting lines while the tool is silent, and hands back the
// exit status and the output once the tool has ended.
//
// Thread rules: executeCommand() blocks the calling thread until the tool has ended (no time
// limit); the tool is watched from a private thread and its output arrives on the process reader's
// thread. One object runs one command at a time. cancel() may be called from any thread, also
// while a run is in progress. The heartbeat line "..." is limited process-wide, across all runs of
// all objects, to one every 15 seconds.
//
// Failures: a tool that cannot be launched yields the status -999 and the line "Exception thrown
// during launch: " with the reason in the log; nothing here throws.
#pragma once

#include "foundation/child_process.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cw {

class BuildLog;

class PITask {
public:
    // The status of a run whose tool could not be launched.
    static constexpr int kLaunchFailedStatus = -999;

    // How long the watcher waits between looks at the tool, how often the process-wide heartbeat
    // line may be written, and how much silence makes a waiting line.
    struct Intervals {
        std::chrono::milliseconds slice{50};
        std::chrono::milliseconds heartbeat{15000};
        std::chrono::milliseconds silence{30000};
    };

    PITask() = default;
    PITask(const PITask&) = delete;
    PITask& operator=(const PITask&) = delete;

    // When on (the default), standard error is part of the output; when off it is kept apart in
    // stderrData() (and still streamed into the log).
    [[nodiscard]] bool outputIncludesStandardError() const { return m_outputIncludesStandardError; }
    void setOutputIncludesStandardError(bool on) { m_outputIncludesStandardError = on; }

    // The separate standard-error bytes of the last run; absent when standard error was joined.
    [[nodiscard]] const std::optional<std::string>& stderrData() const { return m_stderrData; }

    [[nodiscard]] bool cancelled() const;

    // Blocks until the tool has ended. Runs `path` (used as given) with `arguments`; `input`, when
    // given and not empty, is written to its standard input. The output, decoded as text, goes to
    // `output` when given. With `logOutput` the output is streamed into `log` as it arrives. The
    // waiting lines go to `log` in any case. Returns the exit status (minus the signal number when
    // a signal ended the tool, kLaunchFailedStatus when it could not be launched).
    int executeCommand(const std::string& path, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input, std::string* output, BuildLog* log,
                       bool logOutput);

    // Records the cancellation and asks the running tool to end (SIGTERM, then SIGKILL after a
    // grace period). Does not wait. A run that has not launched its tool yet ends it right after
    // the launch.
    void cancel();

    // The timing of every run in this process; tests shorten it.
    static void setIntervals(const Intervals& intervals);
    [[nodiscard]] static Intervals intervals();

private:
    using Clock = std::chrono::steady_clock;

    void threadRun(const std::string& path, const std::vector<std::string>& arguments);
    void watchUntilEnded(ov::ChildProcess& process);
    void appendData(std::string_view chunk);
    void appendStdErrData(std::string_view chunk);
    void streamIntoLog(std::string_view chunk);
    void flushUnlogged();
    void terminateRunningProcess();
    void logLine(const std::string& text);

    BuildLog* m_log = nullptr;
    bool m_logOutput = false;
    std::string m_inputData;
    bool m_outputIncludesStandardError = true;

    std::optional<std::string> m_stderrData;
    std::string m_outputData;
    int m_terminationStatus = 0;

    Clock::time_point m_timeStarted;
    std::optional<Clock::time_point> m_timeOfLastOutput;
    Clock::time_point m_timeOfLastOutputLogging;
    bool m_hasLoggedWaitingForMoreOutput = false;
    bool m_hasLoggedWaitingForFirstOutput = false;

    // Guards the chunk handlers' state, which the watcher reads for its silence check.
    std::mutex m_dataMutex;
    std::string m_unloggedData;

    // Guards the running process and the cancellation, which cancel() reaches from other threads.
    mutable std::mutex m_processMutex;
    ov::ChildProcess* m_process = nullptr;
    bool m_cancelled = false;
    std::thread m_terminator;
    bool m_ended = false;
    std::condition_variable m_endedCondition;
};

} // namespace cw
