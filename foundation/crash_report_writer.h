// The process's own crash report: when it dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT), a handler writes a report into a crashes folder, then lets the signal end the
// process as it would have. The report holds a header given at installation (the program, its
// version, the system), the signal and a backtrace; a later launch finds it there.
//
// The handler is async-signal-safe: everything it needs (the file path, the header, an alternate
// signal stack for stack overflows) is made at installation; it only opens, writes and closes one
// file, takes the backtrace (its library is loaded at installation) and raises the signal again.
//
// Thread rules: install once, early, on the main thread; the handler may run on any thread.
// Failures: a folder that cannot be made leaves the process without a crash report (false).
#pragma once

#include <filesystem>
#include <string>

namespace ov {

// The name reports end in.
inline constexpr const char* kCrashReportExtension = ".crash";

// Installs the handler; the report of this process will be "<folder>/<program>-<time>-<pid>.crash",
// starting with `header` (lines ending in line feeds, with a "Version: <bundle version>" line).
bool installCrashReportWriter(const std::filesystem::path& folder, const std::string& program,
                              const std::string& header);

// The crashes folder of a program: $XDG_STATE_HOME/<bundle identifier>/crashes.
[[nodiscard]] std::filesystem::path crashReportsFolder(const std::string& bundleIdentifier);

} // namespace ov
