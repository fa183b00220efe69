#include "tool/interruption.h"

#include "foundation/file_descriptor.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace cw {

namespace {

constexpr std::array<int, 3> kInterruptions = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, so only what is safe there: a lock-free counter and a descriptor.
std::atomic<int> g_signalCount{0};
std::atomic<int> g_wakeFd{-1};

void onInterruption(int) {
    const int savedErrno = errno;
    if (g_signalCount.fetch_add(1) > 0) {
        ::_exit(kExitCancelled);
    }
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const char byte = 'c';
        ssize_t ignored = ::write(fd, &byte, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

} // namespace

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

struct InterruptionGuard::State {
    ov::FileDescriptor readEnd;
    int writeFd = -1; // never closed: see the destructor
    std::array<struct sigaction, kInterruptions.size()> previous{};
    std::thread waiter;
};

InterruptionGuard::InterruptionGuard(std::function<void()> cancel)
    : m_state(std::make_unique<State>()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "interruption pipe");
    }
    m_state->readEnd = ov::FileDescriptor(fds[0]);
    m_state->writeFd = fds[1];
    g_signalCount = 0;
    g_wakeFd = m_state->writeFd;

    // The thread waits for one byte: 'c' from the handler (cancel), or 'q' from the destructor.
    m_state->waiter = std::thread([readFd = m_state->readEnd.get(), cancel = std::move(cancel)] {
        char byte = 0;
        ssize_t got;
        while ((got = ::read(readFd, &byte, 1)) < 0 && errno == EINTR) {
        }
        if (got == 1 && byte == 'c') {
            cancel();
        }
    });

    struct sigaction action {};
    action.sa_handler = onInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kInterruptions.size(); ++i) {
        ::sigaction(kInterruptions[i], &action, &m_state->previous[i]);
    }
}

InterruptionGuard::~InterruptionGuard() {
    for (std::size_t i = 0; i < kInterruptions.size(); ++i) {
        ::sigaction(kInterruptions[i], &m_state->previous[i], nullptr);
    }
    g_wakeFd = -1;
    const char byte = 'q';
    ssize_t ignored = ::write(m_state->writeFd, &byte, 1);
    (void)ignored;
    m_state->waiter.join();
    m_state->readEnd.reset();
    // The write end stays open: a handler that started just before the old handlers came back
    // may still write to it, and must not hit a descriptor reused for something else.
}

} // namespace cw
