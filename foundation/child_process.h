// The one wrapper for running external commands: an argument vector (never a shell), pipes drained
// with poll(2), output streamed to callbacks, and termination with a grace period. A command never
// outlives us: it is killed (SIGKILL) when the thread that started it ends, which covers this
// process being killed outright, so no orphaned tool keeps writing.
//
// Thread rules: a ChildProcess belongs to one owner at a time; the thread that calls start() must
// outlive the command (wait for it, or terminate it, before that thread ends); wait(), terminate()
// and pid() may be called from any thread, also concurrently. Output callbacks run on the process's
// reader thread and must not throw (an escaping exception ends the process).
//
// Failures: start() throws OVError (domain kChildProcessErrorDomain, code the errno value) when
// the command cannot be launched (missing or non-executable file, bad working directory, out of
// pipes), with the executable as subject; the state is as before the call.
#pragma once

#include "foundation/ov_error.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ov {

inline constexpr const char* kChildProcessErrorDomain = "ov.ChildProcess";

// What to run and how. Defaults: the current working directory and environment, standard input
// connected to an empty pipe, standard output and standard error captured, and no other file
// descriptor of this process inherited.
struct ProcessOptions {
    // A path; a name without "/" is looked up in PATH.
    std::string executable;
    // The arguments after the program name (argv[0] is the executable).
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    // Variables set (or replaced) on top of this process's environment.
    std::map<std::string, std::string> environmentOverlay;
    // When false, the command's environment is the overlay alone.
    bool inheritEnvironment = true;
    // Bytes written to the command's standard input, which is then closed.
    std::optional<std::string> standardInput;
};

struct ProcessResult {
    int status = 0; // exit code, or minus the signal number that ended the command
    std::string stdoutText;
    std::string stderrText;
};

class ChildProcess {
public:
    using OutputCallback = std::function<void(std::string_view chunk)>;

    ChildProcess();
    // Destroying a process that was started and not waited for terminates it (grace 2 seconds)
    // and reaps it.
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Launches the command. Chunks of standard output and standard error go to the callbacks as
    // they arrive (empty callbacks discard them). Starting twice is a programming error.
    void start(const ProcessOptions& options, OutputCallback onStandardOutput = {},
               OutputCallback onStandardError = {});

    // Blocks until the command has exited and both output pipes are drained; returns the exit code,
    // or minus the signal number when a signal ended it. May be called more than once.
    int wait();

    // Sends SIGTERM, and SIGKILL when the command is still running after `grace`. Blocks for up to
    // `grace`. Does nothing when the command has already exited. Call wait() for the status.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(5));

    // The process id; 0 before start().
    [[nodiscard]] pid_t pid() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Runs a command to completion, collecting its output. Blocks. Throws as ChildProcess::start().
ProcessResult runProcess(const ProcessOptions& options);

// Starts a command that outlives this process: a session of its own, standard input, output and
// error on /dev/null (`standardInput` is ignored), no other descriptor inherited, never terminated
// by us. Should it end while this process runs, a background thread reaps it. Returns its process
// id. Throws as ChildProcess::start().
pid_t startDetached(const ProcessOptions& options);

} // namespace ov
