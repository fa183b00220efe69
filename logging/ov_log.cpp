#include "logging/ov_log.h"

#include "logging/system_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {

// The level and the flag are read on every call from any thread without taking a lock.
std::atomic<int64_t> gOVLogLevel{2};
std::atomic<bool> gOVLogAllowUserData{false};
std::atomic<ov::SystemLogSink> gSystemLogSink{nullptr};

// One open log file. A path started more than once keeps one file; each start adds its level,
// and a line is written once when any of them admits it.
struct OVLogFileDestination {
    std::string path;
    std::vector<int64_t> logLevels;
    int fd = -1;

    bool admits(int64_t level, int64_t globalLevel) const {
        return std::any_of(logLevels.begin(), logLevels.end(), [&](int64_t own) {
            return own >= level || (own == -2 && level <= globalLevel);
        });
    }
};

struct LogState {
    std::string processName;
    // Stands for the serial "OVLog" queue: system-log calls and flushes happen one at a time.
    // Lock order: queueMutex before lock, never the other way round.
    std::mutex queueMutex;
    // Guards the destination list and every write to a destination.
    std::mutex lock;
    std::vector<std::unique_ptr<OVLogFileDestination>> destinations;
};

std::string determineProcessName() {
    const char* name = program_invocation_short_name;
    if (name != nullptr && name[0] != '\0')
        return name;
    return "Orvane Process";
}

// Never destroyed: lines may still be logged while static objects are torn down at exit, and
// files still open then are left to the operating system to close.
LogState& state() {
    static LogState* const instance = [] {
        auto* created = new LogState;
        created->processName = determineProcessName();
        return created;
    }();
    return *instance;
}

const char* label(int64_t level) {
    static const char* const kLabels[] = {"Always", "     ",  "Error ", "Warn  ",
                                          "Notice", "Info  ", "Debug ", "Verbose"};
    if (level < -1 || level > 6)
        return "     ";
    return kLabels[level + 1];
}

int syslogPriority(int64_t level) {
    switch (level) {
    case -1:
    case 1:
        return LOG_ERR;
    case 2:
        return LOG_WARNING;
    case 3:
        return LOG_NOTICE;
    case 4:
        return LOG_INFO;
    default:
        return level < -1 ? LOG_NOTICE : LOG_DEBUG;
    }
}

// Callers hold queueMutex.
void sendToSystemLog(int priority, const char* message) {
    if (ov::SystemLogSink sink = gSystemLogSink.load()) {
        sink(priority, message);
        return;
    }
    if ((setlogmask(0) & LOG_MASK(priority)) == 0)
        return;
    syslog(priority, "%s", message);
}

std::string timeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%04ld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(now.tv_nsec / 100000));
    return text;
}

// Write failures are ignored on purpose: the line is lost for this file and logging goes on.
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

void flushDestinations(LogState& s) {
    std::lock_guard queue(s.queueMutex);
    std::lock_guard guard(s.lock);
    for (const auto& destination : s.destinations)
        ::fsync(destination->fd);
}

void logMessage(int64_t level, const std::string& message) {
    LogState& s = state();
    const int64_t globalLevel = gOVLogLevel.load();
    if (level <= globalLevel) {
        std::lock_guard queue(s.queueMutex);
        sendToSystemLog(syslogPriority(level), message.c_str());
    }

    // The line and its line feed go out in one write, so lines of different threads stay whole.
    std::string line = timeStamp();
    line += ": ";
    line += s.processName;
    line += '[';
    line += label(level);
    line += "] ";
    line += message;
    line += '\n';
    {
        std::lock_guard guard(s.lock);
        for (const auto& destination : s.destinations) {
            if (destination->admits(level, globalLevel))
                writeAll(destination->fd, line);
        }
    }

    if (level == 1)
        flushDestinations(s);
}

std::string formatMessage(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string message(static_cast<size_t>(length), '\0');
    std::vsnprintf(message.data(), message.size() + 1, format, arguments);
    return message;
}

// FNV-1a: a stable 32-bit tag, so a redacted string can be matched across lines and runs.
uint32_t hashText(const char* text) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

char* copyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatMessage(format, arguments);
    va_end(arguments);
    return text;
}

std::string redactedText(const OVLogValue& value) {
    switch (value.kind) {
    case OVLogValueKindNull:
        return "<nil>";
    case OVLogValueKindArray:
        return printed("<private array %zu entries>", value.count);
    case OVLogValueKindDictionary:
        return printed("<private dict %zu entries>", value.count);
    case OVLogValueKindString:
        return printed("<private string %x>", hashText(value.text != nullptr ? value.text : ""));
    case OVLogValueKindOther:
        break;
    }
    return printed("<private %s>", value.typeName != nullptr ? value.typeName : "");
}

// An error made by OVLogUserDataError, owning every text its fields point to.
struct OwnedError : OVLogError {
    std::deque<std::string> texts;
    std::vector<OVLogUserInfoEntry> entries;

    const char* keep(const char* text) {
        if (text == nullptr)
            return nullptr;
        return texts.emplace_back(text).c_str();
    }
};

} // namespace

namespace ov {

SystemLogSink setSystemLogSink(SystemLogSink sink) {
    LogState& s = state();
    std::lock_guard queue(s.queueMutex);
    return gSystemLogSink.exchange(sink);
}

} // namespace ov

extern "C" {

bool OVLogIsEnabled(int64_t level) {
    if (level == 0)
        return false;
    const int64_t globalLevel = gOVLogLevel.load();
    if (level <= globalLevel)
        return true;
    LogState& s = state();
    std::lock_guard guard(s.lock);
    return std::any_of(s.destinations.begin(), s.destinations.end(), [&](const auto& destination) {
        return destination->admits(level, globalLevel);
    });
}

void OVLog(int64_t level, const char* format, ...) {
    state();
    if (format == nullptr || !OVLogIsEnabled(level))
        return;
    va_list arguments;
    va_start(arguments, format);
    std::string message = formatMessage(format, arguments);
    va_end(arguments);
    logMessage(level, message);
}

void OVLog_swift(int64_t level, const char* message) {
    OVLog(level, "%s", message != nullptr ? message : "");
}

int64_t OVLogGetLevel(void) {
    return gOVLogLevel.load();
}

void OVLogSetLevel(int64_t level) {
    state();
    gOVLogLevel.store(level);
}

bool OVLogGetAllowUserData(void) {
    return gOVLogAllowUserData.load();
}

void OVLogSetAllowUserData(bool allow) {
    state();
    gOVLogAllowUserData.store(allow);
}

bool OVLogStartWritingToFile(const char* path, int64_t level, bool truncate) {
    LogState& s = state();
    if (path == nullptr)
        return false;

    // O_APPEND keeps every write at the current end, also after another start empties the file.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    const int fd = ::open(path, flags, 0644);
    if (fd < 0) {
        const std::string report =
            printed("OVLog: cannot write to the log file '%s': %s", path, std::strerror(errno));
        std::lock_guard queue(s.queueMutex);
        sendToSystemLog(LOG_ERR, report.c_str());
        return false;
    }
    if (!truncate)
        writeAll(fd, "\n\n\n\n\n\n");

    std::lock_guard guard(s.lock);
    for (const auto& destination : s.destinations) {
        if (destination->path == path) {
            destination->logLevels.push_back(level);
            ::close(fd);
            return true;
        }
    }
    auto destination = std::make_unique<OVLogFileDestination>();
    destination->path = path;
    destination->logLevels.push_back(level);
    destination->fd = fd;
    s.destinations.push_back(std::move(destination));
    return true;
}

void OVLogStopWritingToFile(const char* path) {
    LogState& s = state();
    if (path == nullptr)
        return;
    std::lock_guard guard(s.lock);
    auto found = std::find_if(s.destinations.begin(), s.destinations.end(),
                              [&](const auto& destination) { return destination->path == path; });
    if (found == s.destinations.end())
        return;
    (*found)->logLevels.pop_back();
    if ((*found)->logLevels.empty()) {
        ::close((*found)->fd);
        s.destinations.erase(found);
    }
}

void OVLogFlush(void) {
    flushDestinations(state());
}

double OVLogMeasureTime(void (*block)(void* context), void* context) {
    // A monotonic clock, so a change of the wall clock cannot distort the measurement.
    const auto start = std::chrono::steady_clock::now();
    if (block != nullptr)
        block(context);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

char* OVLogUserData(const OVLogValue* value) {
    if (gOVLogAllowUserData.load()) {
        if (value == nullptr || value->kind == OVLogValueKindNull)
            return nullptr;
        return copyText(value->text != nullptr ? value->text : "");
    }
    return copyText(value == nullptr ? std::string("<nil>") : redactedText(*value));
}

OVLogError* OVLogUserDataError(const OVLogError* error, const char* const* keys, size_t keyCount) {
    if (error == nullptr)
        return nullptr;
    auto* result = new OwnedError;
    result->domain = result->keep(error->domain);
    result->code = error->code;
    result->userInfo = nullptr;
    result->userInfoCount = 0;
    if (error->userInfo == nullptr)
        return result;

    result->entries.reserve(error->userInfoCount);
    for (size_t i = 0; i < error->userInfoCount; ++i) {
        const OVLogUserInfoEntry& entry = error->userInfo[i];
        const bool listed =
            entry.key != nullptr &&
            std::any_of(keys, keys + (keys != nullptr ? keyCount : 0), [&](const char* key) {
                return key != nullptr && std::strcmp(key, entry.key) == 0;
            });
        OVLogUserInfoEntry copy{};
        copy.key = result->keep(entry.key);
        // Allowed user data keeps every value as it is, kind included.
        if (listed && !gOVLogAllowUserData.load()) {
            copy.value.kind = OVLogValueKindString;
            copy.value.text = result->keep(redactedText(entry.value).c_str());
        } else {
            copy.value.kind = entry.value.kind;
            copy.value.text = result->keep(entry.value.text);
            copy.value.count = entry.value.count;
            copy.value.typeName = result->keep(entry.value.typeName);
        }
        result->entries.push_back(copy);
    }
    result->userInfo = result->entries.data();
    result->userInfoCount = result->entries.size();
    return result;
}

void OVLogErrorFree(OVLogError* error) {
    delete static_cast<OwnedError*>(error);
}

} // extern "C"
