// The main queue: tasks that must run on the process's main thread, and the run loop that runs
// them.
//
// Guarantees:
//  1. Tasks run only on the main thread (the process's initial thread), one at a time; a task never
//     starts while another task of this queue is running.
//  2. Tasks given to post() run in the order they were posted, whichever threads posted them.
//  3. A task given to postAfter() runs no earlier than its delay after the call. Tasks that become
//     due at the same moment run in the order they were posted; an immediate task posted after a
//     delayed one has become due runs after it.
//  4. post(), postAfter() and stop() may be called from any thread, also from a task; a waiting
//     loop wakes up at once.
//  5. stop() makes the run in progress return once the running task (if any) has finished; tasks
//     not yet run stay queued for the next run. A stop() while no run is in progress makes the next
//     run return at once.
//  6. runFor(d) returns after about d, having run every task that became due before its end,
//     unless stop() ends it earlier.
//
// Thread rules: post(), postAfter(), stop() and isMainThread() from any thread; runUntilStopped(),
// runFor() and runDueTasks() on the main thread only, never from inside a task.
// Tasks must not throw: an exception escaping a task ends the process (std::terminate), so code
// that can fail catches and reports inside its task.
//
// The loop itself is a pluggable driver: a plain blocking loop serves the tool and the tests, and
// the application can install one that runs inside its toolkit's event loop.
#pragma once

#include <cassert>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ov {

using Task = std::function<void()>;

// Runs the main thread's loop on behalf of MainQueue.
class MainQueueDriver {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~MainQueueDriver() = default;

    // Any thread. Work was posted or a stop was requested: the loop must call
    // MainQueue::runDueTasks() on the main thread soon.
    virtual void wakeUp() = 0;

    // Main thread; blocks. Runs the loop, calling MainQueue::runDueTasks() after each wakeUp() and
    // whenever the due time it last returned has passed, until runDueTasks() reports a stop or
    // `deadline` (when given) has passed.
    virtual void run(std::optional<TimePoint> deadline) = 0;
};

class MainQueue {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    // What one pass over the queue found.
    struct DueState {
        bool stopRequested = false;
        std::optional<TimePoint> nextDueTime; // earliest queued task, if any
    };

    MainQueue() = delete;

    static void post(Task task);
    static void postAfter(Duration delay, Task task);
    [[nodiscard]] static bool isMainThread();

    // Main thread; blocks until stop() is called.
    static void runUntilStopped();
    // Main thread; blocks for about `duration`, or until stop() is called.
    static void runFor(Duration duration);
    static void stop();

    // Replaces the driver (nullptr restores the plain loop). Main thread, while no run is in
    // progress.
    static void setDriver(std::unique_ptr<MainQueueDriver> driver);

    // For drivers. Main thread. Runs the tasks that are due now, stopping early when a stop is
    // requested; a stop request is reported once and then cleared.
    static DueState runDueTasks();
};

} // namespace ov

// Checks, in debug builds, that a member documented "main thread only" runs there; release builds
// compile it away.
#define OV_ASSERT_MAIN_THREAD()                                                                    \
    assert(::ov::MainQueue::isMainThread() && "this member may be used on the main thread only")
