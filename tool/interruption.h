// How the tool reacts to being interrupted while a build runs: SIGINT, SIGTERM and SIGHUP ask for
// the build to be cancelled through the engine's own cancel (so its tools are terminated and its
// clean-up runs); a second of these signals ends the process at once with the exit status 12
// (_exit, no clean-up; the next build sweeps the working tree left behind).
//
// main() holds the signals first thing (holdInterruptions), so one that arrives while the tool
// starts waits for the guard instead of killing the tool half-way; the guard releases them once
// its handler and thread are ready, and releaseInterruptions() gives commands that need no guard
// the default behaviour back.
//
// Thread rules: make and destroy on the main thread; one InterruptionGuard at a time in a
// process. The cancel function runs at most once, on the guard's thread. Failures: the
// constructor throws std::system_error when the pipe or the thread cannot be made.
#pragma once

#include <functional>
#include <memory>

namespace cw {

// The exit status of a cancelled build, also used by the immediate exit on a second signal.
inline constexpr int kExitCancelled = 12;

// Makes writes to a closed standard output (`cratewright build … | head`) fail with EPIPE instead
// of killing the tool. Commands started later get the default disposition back.
void ignoreBrokenPipes();

// Blocks the interruption signals on the calling (main) thread until a guard is ready.
void holdInterruptions();
// Unblocks them with their default action (for commands that run without a guard).
void releaseInterruptions();

class InterruptionGuard {
public:
    // Installs the handlers, then releases held signals; `cancel` runs once on the first signal,
    // including one that arrived while the signals were held.
    explicit InterruptionGuard(std::function<void()> cancel);
    // Puts back the previous handlers and stops the thread.
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace cw
