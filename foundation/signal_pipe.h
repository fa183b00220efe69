// Signals turned into bytes on a pipe: the handler only writes the signal's number (one byte) to
// a non-blocking pipe, and whoever reads the other end — a thread of the command-line tool, the
// GUI's socket notifier — does the real work outside the handler.
//
// holdSignals() blocks signals on the calling thread before anything else starts, so a signal
// that arrives before a SignalPipe is ready waits instead of ending the process with its default
// action; the SignalPipe constructor releases them once its handler is in place.
//
// Thread rules: make and destroy a SignalPipe on the main thread, one at a time in a process.
// waitForSignal() is for one reader thread; interruptWait() may be called from any thread.
// Failures: the constructor throws std::system_error when the pipe cannot be made.
#pragma once

#include "foundation/file_descriptor.h"

#include <csignal>
#include <initializer_list>
#include <optional>
#include <vector>

namespace ov {

// Blocks `signals` on the calling thread (threads it starts later inherit the mask).
void holdSignals(std::initializer_list<int> signals);
// Unblocks `signals` on the calling thread; a held signal is delivered now.
void releaseSignals(const std::vector<int>& signals);

class SignalPipe {
public:
    // Installs the handler for `signals` and releases them (see holdSignals()). When
    // `exitStatusOnRepeat` is set, a second signal ends the process at once with _exit(status):
    // the escape hatch for a user whose first request is taking too long.
    explicit SignalPipe(std::vector<int> signals, std::optional<int> exitStatusOnRepeat = {});
    // Puts the previous handlers back.
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // The end to watch for readability (non-blocking).
    [[nodiscard]] int readFd() const { return m_readEnd.get(); }
    // Reads every byte waiting; answers how many signals arrived since the last read.
    int drain();
    // Blocks until a signal arrives (answers its number) or interruptWait() is called (answers 0).
    int waitForSignal();
    // Wakes waitForSignal() with 0.
    void interruptWait();

private:
    std::vector<int> m_signals;
    std::vector<struct sigaction> m_previous;
    FileDescriptor m_readEnd;
    int m_writeFd = -1; // never closed: see the destructor
};

} // namespace ov
