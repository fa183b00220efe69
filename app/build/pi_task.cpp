#include "app/build/pi_task.h"

#include "app/build/build_log.h"
#include "app/build/tool_output_text.h"
#include "app/model/text_helpers.h"
#include "foundation/unicode_text.h"

#include <atomic>
#include <filesystem>
#include <limits>
#include <pthread.h>

namespace cw {

namespace {

constexpr std::chrono::seconds kTerminationGrace{5};

std::mutex g_intervalsMutex;
PITask::Intervals g_intervals;

// When the last heartbeat line was written by any run in this process, in steady-clock ticks;
// the lowest value means never, so the first slice of the first run always writes one.
std::atomic<std::chrono::steady_clock::rep> g_lastHeartbeat{
    std::numeric_limits<std::chrono::steady_clock::rep>::lowest()};

// Claims the heartbeat for this moment when the last one is long enough ago. Only one of several
// runs that look at the same time wins.
bool claimHeartbeat(std::chrono::steady_clock::time_point now,
                    std::chrono::steady_clock::duration interval) {
    auto nowTicks = now.time_since_epoch().count();
    auto last = g_lastHeartbeat.load();
    while (last == std::numeric_limits<std::chrono::steady_clock::rep>::lowest() ||
           nowTicks - last > interval.count()) {
        if (g_lastHeartbeat.compare_exchange_weak(last, nowTicks)) {
            return true;
        }
    }
    return false;
}

void nameCurrentThread(const std::string& toolPath) {
    // Thread names are limited to 15 characters; the tool's file name says the most.
    std::string name = "PITask " + std::filesystem::path(toolPath).filename().string();
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace

void PITask::setIntervals(const Intervals& intervals) {
    std::lock_guard lock(g_intervalsMutex);
    g_intervals = intervals;
}

PITask::Intervals PITask::intervals() {
    std::lock_guard lock(g_intervalsMutex);
    return g_intervals;
}

bool PITask::cancelled() const {
    std::lock_guard lock(m_processMutex);
    return m_cancelled;
}

int PITask::executeCommand(const std::string& path, const std::vector<std::string>& arguments,
                           const std::optional<std::string>& input, std::string* output,
                           BuildLog* log, bool logOutput) {
    m_log = log;
    m_logOutput = logOutput;
    m_inputData = input.value_or(std::string());
    m_outputData.clear();
    m_stderrData.reset();
    m_terminationStatus = 0;
    m_timeOfLastOutput.reset();
    m_hasLoggedWaitingForMoreOutput = false;
    m_hasLoggedWaitingForFirstOutput = false;
    {
        std::lock_guard lock(m_dataMutex);
        m_unloggedData.clear();
    }

    std::thread watcher([&] {
        nameCurrentThread(path);
        threadRun(path, arguments);
    });
    watcher.join();

    if (output) {
        *output = decodeToolOutput(m_outputData);
    }
    m_outputData.clear();
    m_outputData.shrink_to_fit();
    m_inputData.clear();
    return m_terminationStatus;
}

void PITask::cancel() {
    std::lock_guard lock(m_processMutex);
    m_cancelled = true;
    if (m_process) {
        terminateRunningProcess();
    }
}

void PITask::terminateRunningProcess() {
    // terminate() waits out the grace period, so it runs on a thread of its own; the watcher joins
    // it once the tool has ended.
    if (m_terminator.joinable()) {
        return;
    }
    ov::ChildProcess* process = m_process;
    m_terminator = std::thread([process] { process->terminate(kTerminationGrace); });
}

void PITask::threadRun(const std::string& path, const std::vector<std::string>& arguments) {
    if (!m_outputIncludesStandardError) {
        m_stderrData = std::string();
    }
    ov::ProcessOptions options;
    options.executable = path;
    options.arguments = arguments;
    if (!m_inputData.empty()) {
        options.standardInput = m_inputData;
    }

    ov::ChildProcess process;
    ov::ChildProcess::OutputCallback onOutput = [this](std::string_view chunk) {
        appendData(chunk);
    };
    ov::ChildProcess::OutputCallback onError = onOutput;
    if (!m_outputIncludesStandardError) {
        onError = [this](std::string_view chunk) { appendStdErrData(chunk); };
    }

    m_timeStarted = Clock::now();
    m_timeOfLastOutputLogging = m_timeStarted;
    try {
        process.start(options, onOutput, onError);
    } catch (const std::exception& error) {
        logLine(std::string("Exception thrown during launch: ") + error.what());
        m_terminationStatus = kLaunchFailedStatus;
        return;
    }

    {
        std::lock_guard lock(m_processMutex);
        m_process = &process;
        m_ended = false;
        if (m_cancelled) {
            terminateRunningProcess();
        }
    }

    watchUntilEnded(process);
    int status = process.wait();

    std::thread terminator;
    {
        std::lock_guard lock(m_processMutex);
        m_process = nullptr;
        terminator = std::move(m_terminator);
    }
    if (terminator.joinable()) {
        terminator.join();
    }

    flushUnlogged();
    m_terminationStatus = status;
}

void PITask::watchUntilEnded(ov::ChildProcess& process) {
    std::thread waiter([this, &process] {
        process.wait();
        std::lock_guard lock(m_processMutex);
        m_ended = true;
        m_endedCondition.notify_all();
    });

    const Intervals timing = intervals();
    bool ended = false;
    do {
        {
            std::unique_lock lock(m_processMutex);
            ended = m_endedCondition.wait_for(lock, timing.slice, [this] { return m_ended; });
        }
        Clock::time_point now = Clock::now();

        if (claimHeartbeat(now, timing.heartbeat)) {
            logLine("...");
        }

        std::optional<Clock::time_point> lastOutput;
        {
            std::lock_guard lock(m_dataMutex);
            lastOutput = m_timeOfLastOutput;
        }
        Clock::time_point reference = m_timeOfLastOutputLogging;
        if (lastOutput && *lastOutput > reference) {
            reference = *lastOutput;
        }
        if (now - reference > timing.silence) {
            Clock::time_point silentSince = m_timeStarted;
            if (lastOutput) {
                if (!m_hasLoggedWaitingForMoreOutput) {
                    logLine("... Waiting for more output.");
                    m_hasLoggedWaitingForMoreOutput = true;
                }
                silentSince = *lastOutput;
            } else {
                if (!m_hasLoggedWaitingForFirstOutput) {
                    logLine("... Waiting for response.");
                    m_hasLoggedWaitingForFirstOutput = true;
                }
            }
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - silentSince);
            logLine("... " + std::to_string(seconds.count()) + " seconds");
            m_timeOfLastOutputLogging = now;
        }
    } while (!ended);

    waiter.join();
}

void PITask::appendData(std::string_view chunk) {
    if (chunk.empty()) {
        return;
    }
    std::lock_guard lock(m_dataMutex);
    m_timeOfLastOutput = Clock::now();
    m_outputData += chunk;
    if (m_logOutput) {
        streamIntoLog(chunk);
    }
}

void PITask::appendStdErrData(std::string_view chunk) {
    if (chunk.empty()) {
        return;
    }
    std::lock_guard lock(m_dataMutex);
    if (m_stderrData) {
        *m_stderrData += chunk;
    }
    if (m_logOutput) {
        streamIntoLog(chunk);
    }
}

// Called with m_dataMutex held. A character that the pipe split between two reads is held back
// until its last byte arrives, so it reaches the log whole; bytes that are not UTF-8 at all are
// written as Mac OS Roman at once.
void PITask::streamIntoLog(std::string_view chunk) {
    m_unloggedData += chunk;
    std::size_t tail = ov::incompleteUtf8Tail(m_unloggedData);
    std::string_view complete(m_unloggedData.data(), m_unloggedData.size() - tail);
    if (!ov::isValidUtf8(complete)) {
        std::string text = ov::decodeMacOSRoman(m_unloggedData);
        m_unloggedData.clear();
        if (m_log) {
            m_log->logRaw(text);
        }
        return;
    }
    if (complete.empty()) {
        return;
    }
    std::string text(complete);
    m_unloggedData.erase(0, complete.size());
    if (m_log) {
        m_log->logRaw(text);
    }
}

void PITask::flushUnlogged() {
    std::lock_guard lock(m_dataMutex);
    if (m_unloggedData.empty()) {
        return;
    }
    // The tool ended inside a character: what is left cannot become UTF-8 any more.
    std::string text = decodeToolOutput(m_unloggedData);
    m_unloggedData.clear();
    if (m_log) {
        m_log->logRaw(text);
    }
}

void PITask::logLine(const std::string& text) {
    if (m_log) {
        m_log->log(text);
    }
}

} // namespace cw
