// Where the logging library's system-log messages go: syslog(3) unless a test swaps the sink.
//
// Threads: any thread; the sink is called one message at a time.
#pragma once

namespace ov {

// Receives one system-log message with its syslog priority (LOG_ERR ... LOG_DEBUG).
using SystemLogSink = void (*)(int priority, const char* message);

// Replaces the sink and returns the previous one; nullptr restores syslog(3).
SystemLogSink setSystemLogSink(SystemLogSink sink);

} // namespace ov
