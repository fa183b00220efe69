#include "foundation/crash_report_writer.h"

#include "foundation/standard_paths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace ov {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaximumFrames = 64;

// Made at installation, read by the handler; never freed (the handler may run at any time).
std::string* g_reportPath = nullptr;
std::string* g_header = nullptr;
void* g_alternateStack = nullptr;

void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// Decimal digits without the C library's formatting, which is not async-signal-safe.
void writeNumber(int fd, long value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* cursor = end;
    const bool negative = value < 0;
    unsigned long magnitude =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--cursor = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--cursor = '-';
    writeAll(fd, cursor, static_cast<std::size_t>(end - cursor));
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void writeReport(int signal) {
    const int fd = ::open(g_reportPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_header->data(), g_header->size());
    writeText(fd, "Signal: ");
    writeNumber(fd, signal);
    writeText(fd, " (");
    writeText(fd, signalName(signal));
    writeText(fd, ")\nBacktrace:\n");
    void* frames[kMaximumFrames];
    const int count = ::backtrace(frames, kMaximumFrames);
    // Writes straight to the descriptor, without allocating.
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void handleFatalSignal(int signal) {
    static volatile std::sig_atomic_t handling = 0;
    // A second fault while writing (or on another thread) only ends the process.
    if (handling == 0) {
        handling = 1;
        writeReport(signal);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

} // namespace

std::filesystem::path crashReportsFolder(const std::string& bundleIdentifier) {
    return logsFolder() / bundleIdentifier / "crashes";
}

bool installCrashReportWriter(const std::filesystem::path& folder, const std::string& program,
                              const std::string& header) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);

    char stamp[32] = "0";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string path = (folder / (program + "-" + stamp + "-" + std::to_string(::getpid()) +
                                  kCrashReportExtension))
                           .string();
    // Kept for the life of the process; installing again (as a test may) reuses them.
    if (!g_reportPath) {
        g_reportPath = new std::string;
        g_header = new std::string;
    }
    *g_reportPath = std::move(path);
    *g_header = header;

    // Loads the unwinder now: its first use may allocate, which the handler must not.
    void* warmUp[1];
    (void)::backtrace(warmUp, 1);

    // A stack overflow leaves no stack to run the handler on: it gets one of its own.
    stack_t alternate{};
    alternate.ss_size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
    if (!g_alternateStack)
        g_alternateStack = std::malloc(alternate.ss_size);
    alternate.ss_sp = g_alternateStack;
    if (alternate.ss_sp)
        ::sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_handler = handleFatalSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace ov
