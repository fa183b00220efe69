// The update launcher: waits until a process (the application that started it) has ended, then
// starts an application bundle's executable in a session of its own. Used to relaunch the
// application after it quits; it starts the application exactly once and never through a shell
// or the desktop's opener.
//
// Single-threaded. Failures: waitForProcessToEnd() never fails; launchBundle() throws OVError when
// the bundle cannot be read or its executable cannot start.
#pragma once

#include <filesystem>
#include <sys/types.h>

namespace cw::update_helpers {

// Returns once `pid` has ended; at once for a pid that is not positive or not running.
void waitForProcessToEnd(pid_t pid);

// The process id of the started executable (<bundle>/Contents/MacOS/<CFBundleExecutable>).
pid_t launchBundle(const std::filesystem::path& bundle);

} // namespace cw::update_helpers
