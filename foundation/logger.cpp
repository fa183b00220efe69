/*
 * Turns messages from streams into labelled lines in a file and entries in the system log. A
 * stream builds the line label, locks its weak pointer and calls Logger::write(), which does all
 * output inside m_lock. make() is the way to get a logger, as the constructor is private and
 * streams need one owned by a shared_ptr.
 */
#include "foundation/logger.h"

#include "foundation/ov_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <syslog.h>
#include <unistd.h>

namespace ov {

namespace {

std::string timeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    // Four decimals of a second: 123456789 ns / 100000 = 1234. The field is zero-padded, so 5 ms
    // gives 0050.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%04ld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(now.tv_nsec / 100000));
    return text;
}

// Continues after a short write and retries one interrupted by a signal; any other error drops the
// rest.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

const char* Logger::label(Level level) {
    switch (level) {
    case Level::notice:
        return "Notice";
    case Level::info:
        return "Info";
    case Level::verbose:
        return "Verbose";
    case Level::error:
    case Level::presentableError:
        break;
    }
    return "Error";
}

std::shared_ptr<Logger> Logger::make(const std::optional<std::filesystem::path>& fileURL,
                                     bool /*logToASL*/) {
    // make_shared cannot reach the private constructor.
    std::shared_ptr<Logger> logger(new Logger);
    const char* name = program_invocation_short_name;
    logger->m_processName = name != nullptr && name[0] != '\0' ? name : "Orvane";
    if (fileURL) {
        // O_TRUNC empties the file once, here; O_APPEND then puts each write at the current end,
        // even if another descriptor extends the file. O_CLOEXEC keeps it from programs started by
        // exec.
        logger->m_file = FileDescriptor(
            ::open(fileURL->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
        if (!logger->m_file.isOpen()) {
            // Saved before the strings below are built, as those calls may change errno.
            const int error = errno;
            throw OVError(kPOSIXErrorDomain, error,
                          std::string("cannot open the log file: ") + std::strerror(error),
                          fileURL->string());
        }
    }
    return logger;
}

std::string Logger::errorAsMessage(const std::exception& error) {
    return error.what();
}

void Logger::write(const std::string& lineLabel, const std::string& message) {
    m_lock.around([&] {
        // Stamped on the queue, so the times in the file stand in the order of the lines.
        if (m_file.isOpen())
            writeAll(m_file.get(), timeStamp() + ": [" + lineLabel + "] " + message + "\n");
        // The message goes in as an argument, so percent signs in it are not read as a format. The
        // label and time go to the file only.
        syslog(LOG_INFO, "%s", message.c_str());
    });
}

void Logger::Stream::log(Level level, const std::string& message) const {
    // The locked pointer keeps the logger alive until the write ends. A stream labelled "Sync" at
    // Level::info gives "Sync.Info".
    if (auto logger = m_logger.lock())
        logger->write(m_label + "." + Logger::label(level), message);
}

void Logger::Stream::log(const std::string& message) const {
    if (auto logger = m_logger.lock())
        logger->write(m_label, message);
}

void Logger::Stream::error(const std::exception& error) const {
    if (auto logger = m_logger.lock())
        logger->write(m_label + ".", Logger::errorAsMessage(error));
}

} // namespace ov
