// A text logger: time-stamped, labelled lines to one log file, and every message to the system
// log (syslog, priority info). Callers log through streams, each labelled with the area of the
// program it logs for.
//
// Why a second logger beside logging/: this one is the foundation library's own object interface
// for the callers that link only foundation (streams with labels, one file per logger), while
// logging/ is the process-wide C-callable facility with numbered levels that the update framework
// and the shell use. They share only the time-stamp format; neither is built on the other, so
// foundation stays below logging in the room order.
//
// Guarantees:
//  1. Each message is written on the logger's own serial queue while the caller waits: lines of
//     different threads never interleave and stand in the order they reached the queue.
//  2. A line is "HH:mm:ss.SSSS: [label] message\n", written with one write(2), so nothing waits in
//     a buffer when the process exits.
//  3. A stream does not keep its logger alive; once the logger is gone the stream does nothing.
// Thread rules: streams may be used from any thread.
// Failures: making a logger with a file that cannot be emptied and opened throws OVError naming
// the file. A failed write later is ignored (the line is lost for the file).
#pragma once

#include "foundation/file_descriptor.h"
#include "foundation/queue_lock.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class Logger : public std::enable_shared_from_this<Logger> {
public:
    enum class Level { notice, info, verbose, error, presentableError };

    // "Notice", "Info", "Verbose", "Error", "Error".
    [[nodiscard]] static const char* label(Level level);

    class Stream {
    public:
        Stream(std::weak_ptr<Logger> logger, std::string label)
            : m_logger(std::move(logger)), m_label(std::move(label)) {}

        [[nodiscard]] const std::string& label() const { return m_label; }

        // Line label "<stream label>.<level label>".
        void log(Level level, const std::string& message) const;
        // Line label "<stream label>".
        void log(const std::string& message) const;
        // The error's text, with the line label "<stream label>.".
        void error(const std::exception& error) const;

    private:
        std::weak_ptr<Logger> m_logger;
        std::string m_label;
    };

    // A logger writing to `fileURL` (emptied first) when given. `logToASL` has no effect: the
    // system log always receives the messages. Throws OVError when the file cannot be prepared.
    [[nodiscard]] static std::shared_ptr<Logger>
    make(const std::optional<std::filesystem::path>& fileURL, bool logToASL = true);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The stream with the empty label.
    [[nodiscard]] Stream mainStream() { return Stream(weak_from_this(), ""); }
    [[nodiscard]] Stream stream(std::string label) { return Stream(weak_from_this(), label); }

    [[nodiscard]] const std::string& processName() const { return m_processName; }

    // The text that describes an error (its what()).
    [[nodiscard]] static std::string errorAsMessage(const std::exception& error);

private:
    Logger() = default;
    void write(const std::string& lineLabel, const std::string& message);

    std::string m_processName;
    FileDescriptor m_file;
    // Last, so its queue finishes before the file is closed.
    QueueLock m_lock;
};

} // namespace ov
