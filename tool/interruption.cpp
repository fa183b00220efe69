#include "tool/interruption.h"

#include "foundation/signal_pipe.h"

#include <csignal>
#include <thread>

namespace cw {

namespace {

const std::vector<int> kInterruptions = {SIGINT, SIGTERM, SIGHUP};

} // namespace

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void holdInterruptions() {
    ov::holdSignals({SIGINT, SIGTERM, SIGHUP});
}

void releaseInterruptions() {
    ov::releaseSignals(kInterruptions);
}

struct InterruptionGuard::State {
    ov::SignalPipe signals{kInterruptions, kExitCancelled};
    std::thread waiter;
};

InterruptionGuard::InterruptionGuard(std::function<void()> cancel)
    : m_state(std::make_unique<State>()) {
    // Waits for the first signal (cancel), or for the destructor's wake-up (0).
    m_state->waiter = std::thread([signals = &m_state->signals, cancel = std::move(cancel)] {
        if (signals->waitForSignal() != 0) {
            cancel();
        }
    });
}

InterruptionGuard::~InterruptionGuard() {
    m_state->signals.interruptWait();
    m_state->waiter.join();
}

} // namespace cw
