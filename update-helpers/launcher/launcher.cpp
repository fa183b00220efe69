/*
 * Waits for a process to end and starts an application bundle detached, as two independent steps
 * that share no state.
 */
#include "update-helpers/launcher/launcher.h"

#include "foundation/bundle.h"
#include "foundation/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace cw::update_helpers {

// To kill, a pid of 0 or below means a process group, so the polling loop could go on forever;
// such values return at once.
void waitForProcessToEnd(pid_t pid) {
    if (pid <= 0)
        return;
    // A pidfd turns readable when the process ends, whoever its parent is.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return;
    }
    // ESRCH means the process is already gone. Other failures go on to polling, where EPERM still
    // proves that the process exists.
    if (errno == ESRCH)
        return;
    // Kernels before 5.3: ask every tenth of a second.
    while (::kill(pid, 0) == 0 || errno == EPERM)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

pid_t launchBundle(const std::filesystem::path& bundle) {
    const ov::Bundle info = ov::Bundle::atPath(bundle);
    const ov::PlistValue* executable = info.objectForInfoDictionaryKey("CFBundleExecutable");
    ov::ProcessOptions options;
    options.executable = (bundle / "Contents" / "MacOS" /
                          (executable && executable->isString() ? executable->asString() : ""))
                             .string();
    // A bundle at /opt/App.app starts in /opt.
    options.workingDirectory = bundle.parent_path();
    return ov::startDetached(options);
}

} // namespace cw::update_helpers
