#include "foundation/signal_pipe.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace ov {

namespace {

// Read by the handler, so only what is safe there: lock-free atomics and a descriptor.
std::atomic<int> g_writeFd{-1};
std::atomic<int> g_exitStatusOnRepeat{-1};
std::atomic<int> g_signalCount{0};

void onSignal(int signal) {
    const int savedErrno = errno;
    const int exitStatus = g_exitStatusOnRepeat.load();
    if (g_signalCount.fetch_add(1) > 0 && exitStatus >= 0) {
        ::_exit(exitStatus);
    }
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        // Nothing to do when the pipe is full: the reader has signals waiting already.
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

sigset_t setOf(const auto& signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals) {
        sigaddset(&set, signal);
    }
    return set;
}

} // namespace

void holdSignals(std::initializer_list<int> signals) {
    const sigset_t set = setOf(signals);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void releaseSignals(const std::vector<int>& signals) {
    const sigset_t set = setOf(signals);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalPipe::SignalPipe(std::vector<int> signals, std::optional<int> exitStatusOnRepeat)
    : m_signals(std::move(signals)), m_previous(m_signals.size()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "signal pipe");
    }
    m_readEnd = FileDescriptor(fds[0]);
    m_writeFd = fds[1];
    g_signalCount = 0;
    g_exitStatusOnRepeat = exitStatusOnRepeat.value_or(-1);
    g_writeFd = m_writeFd;

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < m_signals.size(); ++i) {
        ::sigaction(m_signals[i], &action, &m_previous[i]);
    }
    releaseSignals(m_signals);
}

SignalPipe::~SignalPipe() {
    for (std::size_t i = 0; i < m_signals.size(); ++i) {
        ::sigaction(m_signals[i], &m_previous[i], nullptr);
    }
    g_writeFd = -1;
    g_exitStatusOnRepeat = -1;
    // The write end stays open: a handler that started just before the old handlers came back may
    // still write to it, and must not hit a descriptor reused for something else.
}

int SignalPipe::drain() {
    int count = 0;
    char bytes[64];
    ssize_t got;
    while ((got = ::read(m_readEnd.get(), bytes, sizeof bytes)) > 0 ||
           (got < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < got; ++i) {
            count += bytes[i] != 0 ? 1 : 0;
        }
    }
    return count;
}

int SignalPipe::waitForSignal() {
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(m_readEnd.get(), &byte, 1);
        if (got == 1) {
            return static_cast<unsigned char>(byte);
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            return 0;
        }
        struct pollfd waiting {
            m_readEnd.get(), POLLIN, 0
        };
        ::poll(&waiting, 1, -1);
    }
}

void SignalPipe::interruptWait() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_writeFd, &byte, 1);
}

} // namespace ov
