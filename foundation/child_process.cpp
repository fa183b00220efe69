#include "foundation/child_process.h"

#include "foundation/file_descriptor.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace ov {

namespace {

[[noreturn]] void throwLaunchError(int error, const std::string& executable) {
    throw OVError(kChildProcessErrorDomain, error,
                  std::string("cannot launch the command: ") + std::strerror(error), executable)
        .setFailureReason(std::strerror(error));
}

// Both ends close on exec; the child gets its ends through dup2, which clears the flag.
// Both ends lie above the standard descriptors, so that the child's dup2 calls onto 0, 1 and 2
// never overwrite one end with another (this process may run with a standard descriptor closed).
std::pair<FileDescriptor, FileDescriptor> makePipe(const std::string& executable) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throwLaunchError(errno, executable);
    FileDescriptor ends[2] = {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
    for (FileDescriptor& end : ends) {
        if (end.get() <= STDERR_FILENO) {
            const int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (moved < 0)
                throwLaunchError(errno, executable);
            end = FileDescriptor(moved);
        }
    }
    return {std::move(ends[0]), std::move(ends[1])};
}

// The file to execute: a name without "/" looked up in PATH (as the shell would, the first
// executable match), else the name as given. A name not found is left to fail in execve.
std::string resolvedExecutable(const std::string& executable) {
    if (executable.find('/') != std::string::npos || executable.empty())
        return executable;
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t end = folders.find(':');
        std::string folder(folders.substr(0, end));
        const std::string candidate =
            (folder.empty() ? std::string(".") : folder) + "/" + executable;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string_view::npos)
            return executable;
        folders.remove_prefix(end + 1);
    }
}

// What the child needs, all made before it is started.
struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;
    pid_t parent;
    int input, output, error, launchReport;
};

// The child's code runs on a stack of its own that the address sanitizer does not know, so it is
// left uninstrumented: the sanitizer would otherwise warn of the stack switch on the child's
// standard error before each call that does not return.
#define CW_CHILD_CODE __attribute__((no_sanitize("address")))

// Reports a failed launch through the launch report and ends the child.
[[noreturn]] CW_CHILD_CODE void failChild(int launchReport, int error) {
    ssize_t ignored = ::write(launchReport, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// Runs in the child, which shares this process's memory until it execs: only async-signal-safe
// calls from here on (other threads may have held locks at the moment of the clone), and nothing
// written but its own stack and errno (which the parent reads only when the clone failed).
[[noreturn]] CW_CHILD_CODE void runChild(const ChildSetup& setup) {
    // The command dies with us, also when we are killed outright; a parent that died before the
    // request took effect would never send the signal, so that case ends here.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        failChild(setup.launchReport, errno);
    if (::getppid() != setup.parent)
        ::_exit(127);

    // Default signal handling and nothing blocked, whatever this process has.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &defaults, nullptr);
    }
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);

    if (::dup2(setup.input, STDIN_FILENO) < 0 || ::dup2(setup.output, STDOUT_FILENO) < 0 ||
        ::dup2(setup.error, STDERR_FILENO) < 0)
        failChild(setup.launchReport, errno);
    // Descriptors opened elsewhere without close-on-exec must not leak into the command; the
    // launch report stays open until the exec succeeds.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        failChild(setup.launchReport, errno);
    if (setup.workingDirectory && ::chdir(setup.workingDirectory) != 0)
        failChild(setup.launchReport, errno);
    ::execve(setup.program, setup.argv, setup.envp);
    failChild(setup.launchReport, errno);
    ::_exit(127);
}

CW_CHILD_CODE int childEntry(void* setup) {
    runChild(*static_cast<const ChildSetup*>(setup));
}

// Starts the child as vfork does: in this process's memory, on a stack of its own, with this
// thread suspended until the child execs or exits. A fork() copies the page tables of a process
// of tens of megabytes and then makes every page this process writes fault once more until the
// child's exec; in the desktop application that cost about 10 ms of its start-up. No signal
// handler may run in the child while it shares our memory: everything is blocked around the
// clone, and the child sets its handlers to the defaults before it unblocks.
pid_t cloneChild(const ChildSetup& setup) {
    constexpr std::size_t kGuard = 4096;
    constexpr std::size_t kStack = 256 * 1024;
    void* mapping = ::mmap(nullptr, kGuard + kStack, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return -1;
    char* lowest = static_cast<char*>(mapping);
    ::mprotect(lowest, kGuard, PROT_NONE);

    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::clone(childEntry, lowest + kGuard + kStack,
                              CLONE_VM | CLONE_VFORK | SIGCHLD, const_cast<ChildSetup*>(&setup));
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::munmap(mapping, kGuard + kStack);
    errno = error;
    return pid;
}

int statusFromWait(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return -WTERMSIG(waitStatus);
    return -1;
}

std::vector<std::string> buildEnvironment(const std::map<std::string, std::string>& overlay,
                                          bool inherit) {
    std::vector<std::string> result;
    for (char** entry = inherit ? environ : nullptr; entry && *entry; ++entry) {
        std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        if (!overlay.contains(name))
            result.emplace_back(text);
    }
    for (const auto& [name, value] : overlay)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// The file actions and attributes of one spawn, released when it is done.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The command starts with default signal handling and nothing blocked, whatever this thread has.
pid_t spawn(const ProcessOptions& options, posix_spawn_file_actions_t& actions,
            posix_spawnattr_t& attributes, short extraFlags) {
    const std::string& executable = options.executable;
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attributes, &empty);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK |
                                                               POSIX_SPAWN_SETSIGDEF | extraFlags));

    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> envp =
        buildEnvironment(options.environmentOverlay, options.inheritEnvironment);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envpPointers = pointers(envp);

    pid_t pid = 0;
    const bool searchPath = executable.find('/') == std::string::npos;
    const int error = searchPath ? ::posix_spawnp(&pid, executable.c_str(), &actions, &attributes,
                                                  argvPointers.data(), envpPointers.data())
                                 : ::posix_spawn(&pid, executable.c_str(), &actions, &attributes,
                                                 argvPointers.data(), envpPointers.data());
    if (error != 0)
        throwLaunchError(error, executable);
    return pid;
}

} // namespace

struct ChildProcess::State {
    pid_t pid = 0;
    std::thread reader;
    std::once_flag readerJoined;
    std::mutex mutex; // guards reaping, so no signal is ever sent to a reaped (reusable) pid
    bool reaped = false;
    int status = 0;

    // Reads both output pipes and feeds standard input until the outputs close.
    static void pump(FileDescriptor out, FileDescriptor err, FileDescriptor in, std::string input,
                     OutputCallback onOut, OutputCallback onErr) noexcept {
        // A command that stops reading its input must give EPIPE here, not kill this process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

        if (in.get() >= 0)
            ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
        size_t written = 0;
        if (in.get() >= 0 && input.empty())
            in.reset();
        std::array<char, 65536> buffer;
        while (out.get() >= 0 || err.get() >= 0) {
            pollfd fds[3] = {
                {out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {in.get(), POLLOUT, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                    continue;
                FileDescriptor& fd = i == 0 ? out : err;
                const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
                if (n > 0) {
                    const OutputCallback& callback = i == 0 ? onOut : onErr;
                    if (callback)
                        callback(std::string_view(buffer.data(), static_cast<size_t>(n)));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    fd.reset();
                }
            }
            if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
                const ssize_t n = ::write(in.get(), input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                    in.reset();
            }
        }
        // A pending SIGPIPE is directed at this thread and is discarded when it ends.
    }

    void joinReader() {
        std::call_once(readerJoined, [this] {
            if (reader.joinable())
                reader.join();
        });
    }

    bool hasExited() {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return true;
        return info.si_pid != 0;
    }
};

ChildProcess::ChildProcess() : m_state(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
    if (!m_state || m_state->pid == 0)
        return;
    terminate(std::chrono::seconds(2));
    wait();
}

ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess old(std::move(*this));
        m_state = std::move(other.m_state);
    }
    return *this;
}

void ChildProcess::start(const ProcessOptions& options, OutputCallback onStandardOutput,
                         OutputCallback onStandardError) {
    assert(m_state && m_state->pid == 0 && "a ChildProcess starts once");
    const std::string& executable = options.executable;
    auto [inRead, inWrite] = makePipe(executable);
    auto [outRead, outWrite] = makePipe(executable);
    auto [errRead, errWrite] = makePipe(executable);
    // The child reports a failed exec through this pipe; a successful exec closes it.
    auto [launchRead, launchWrite] = makePipe(executable);

    // Everything the child needs is made here: once cloned it may only make system calls.
    const std::string program = resolvedExecutable(executable);
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> envp =
        buildEnvironment(options.environmentOverlay, options.inheritEnvironment);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envpPointers = pointers(envp);
    const char* workingDirectory =
        options.workingDirectory ? options.workingDirectory->c_str() : nullptr;
    const pid_t parent = ::getpid();

    const ChildSetup setup{
        program.c_str(), argvPointers.data(), envpPointers.data(), workingDirectory, parent,
        inRead.get(),    outWrite.get(),      errWrite.get(),      launchWrite.get()};
    const pid_t pid = cloneChild(setup);
    if (pid < 0)
        throwLaunchError(errno, executable);

    // Only the child keeps these ends, so end of file arrives when it (and its children) exit.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    launchWrite.reset();
    if (!options.standardInput)
        inWrite.reset();

    int launchError = 0;
    ssize_t got;
    while ((got = ::read(launchRead.get(), &launchError, sizeof launchError)) < 0 &&
           errno == EINTR) {
    }
    if (got > 0) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        throwLaunchError(launchError, executable);
    }

    m_state->pid = pid;
    m_state->reader = std::thread(&State::pump, std::move(outRead), std::move(errRead),
                                  std::move(inWrite), options.standardInput.value_or(std::string()),
                                  std::move(onStandardOutput), std::move(onStandardError));
}

int ChildProcess::wait() {
    State& s = *m_state;
    assert(s.pid != 0 && "wait() needs a started process");
    s.joinReader();
    // Wait without reaping, so terminate() can still tell a live pid from a reused one.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard lock(s.mutex);
    if (!s.reaped) {
        int waitStatus = 0;
        while (::waitpid(s.pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        s.status = statusFromWait(waitStatus);
        s.reaped = true;
    }
    return s.status;
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    State& s = *m_state;
    if (s.pid == 0)
        return;
    {
        std::lock_guard lock(s.mutex);
        if (s.reaped || s.hasExited())
            return;
        ::kill(s.pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (s.hasExited())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(s.mutex);
    if (!s.reaped && !s.hasExited())
        ::kill(s.pid, SIGKILL);
}

pid_t ChildProcess::pid() const {
    return m_state ? m_state->pid : 0;
}

pid_t startDetached(const ProcessOptions& options) {
    SpawnSetup setup;
    posix_spawn_file_actions_t& actions = setup.actions;
    posix_spawnattr_t& attributes = setup.attributes;
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (options.workingDirectory)
        ::posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
    const pid_t pid = spawn(options, actions, attributes, POSIX_SPAWN_SETSID);
    // A new session keeps it out of our terminal's signals; reaping keeps no zombie around while
    // we run. Once we exit, the system adopts it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

ProcessResult runProcess(const ProcessOptions& options) {
    ProcessResult result;
    ChildProcess process;
    process.start(
        options, [&](std::string_view chunk) { result.stdoutText.append(chunk); },
        [&](std::string_view chunk) { result.stderrText.append(chunk); });
    result.status = process.wait();
    return result;
}

} // namespace ov
