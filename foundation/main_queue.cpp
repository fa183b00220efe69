/*
 * Runs posted tasks on the main thread in order of due time. Any thread may post: enqueue() stores
 * the task under the lock and then wakes the driver. The driver's run() alternates between
 * MainQueue::runDueTasks() and waiting for a wake-up, the next due time or its deadline. The
 * queue, stop flag and driver sit in one shared QueueState, whose mutex is never held while a task
 * or driver method runs.
 */
#include "foundation/main_queue.h"

#include <cassert>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace ov {

namespace {

using Clock = std::chrono::steady_clock;

struct QueuedTask {
    Clock::time_point due;
    unsigned long long sequence;
    Task task;
};

// priority_queue keeps its greatest element on top, so the comparison is reversed to put the
// earliest there. Equal due times fall back to the sequence number, which keeps posting order.
struct LaterFirst {
    bool operator()(const QueuedTask& a, const QueuedTask& b) const {
        if (a.due != b.due)
            return a.due > b.due;
        return a.sequence > b.sequence;
    }
};

// Blocks on a condition variable between passes.
class PlainLoopDriver final : public MainQueueDriver {
public:
    void wakeUp() override {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_condition.notify_one();
    }

    void run(std::optional<TimePoint> deadline) override {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                // Cleared before the pass, not after it: a task posted while the pass runs sets
                // the flag again, and the wait below returns at once. Clearing it afterwards could
                // lose that wake-up.
                m_woken = false;
            }
            const MainQueue::DueState state = MainQueue::runDueTasks();
            if (state.stopRequested)
                return;
            // Sleeps until the earlier of the two times: with a task due in 5 s and a deadline in
            // 2 s, it wakes after 2 s. With neither, it waits for wakeUp() alone.
            std::optional<TimePoint> wakeAt = state.nextDueTime;
            if (deadline && (!wakeAt || *deadline < *wakeAt))
                wakeAt = deadline;
            // Tested after the pass, so even a zero duration runs the tasks already due.
            if (deadline && Clock::now() >= *deadline)
                return;
            std::unique_lock lock(m_mutex);
            if (wakeAt)
                m_condition.wait_until(lock, *wakeAt, [this] { return m_woken; });
            else
                m_condition.wait(lock, [this] { return m_woken; });
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_woken = false;
};

struct QueueState {
    std::mutex mutex;
    std::priority_queue<QueuedTask, std::vector<QueuedTask>, LaterFirst> tasks;
    unsigned long long nextSequence = 0;
    bool stopRequested = false;
    bool running = false;
    // Shared so that a caller can copy it under the lock and call it after unlocking, even if
    // setDriver() replaces it meanwhile.
    std::shared_ptr<MainQueueDriver> driver = std::make_shared<PlainLoopDriver>();
};

QueueState& state() {
    static QueueState* s = new QueueState; // never destroyed: tasks may be posted during exit
    return *s;
}

std::shared_ptr<MainQueueDriver> currentDriver() {
    std::lock_guard lock(state().mutex);
    return state().driver;
}

void enqueue(Clock::time_point due, Task task) {
    QueueState& s = state();
    std::shared_ptr<MainQueueDriver> driver;
    {
        std::lock_guard lock(s.mutex);
        // The number is taken under the same lock as the push, so numbers are unique and rise in
        // queue order.
        s.tasks.push(QueuedTask{due, s.nextSequence++, std::move(task)});
        driver = s.driver;
    }
    driver->wakeUp();
}

// An exception leaving a task ends the program through std::terminate, because of noexcept.
void runTask(const Task& task) noexcept {
    task();
}

void runLoop(std::optional<Clock::time_point> deadline) {
    assert(MainQueue::isMainThread() && "the main queue runs on the main thread only");
    {
        std::lock_guard lock(state().mutex);
        assert(!state().running && "the main queue's loop does not nest");
        // Set for the whole run; setDriver() asserts that it is clear, so the driver is not
        // swapped under a running loop.
        state().running = true;
    }
    currentDriver()->run(deadline);
    std::lock_guard lock(state().mutex);
    state().running = false;
}

} // namespace

void MainQueue::post(Task task) {
    enqueue(Clock::now(), std::move(task));
}

void MainQueue::postAfter(Duration delay, Task task) {
    // A negative delay counts as zero, so it cannot put a task ahead of those already due.
    enqueue(Clock::now() + std::max(delay, Duration::zero()), std::move(task));
}

bool MainQueue::isMainThread() {
    // On Linux the first thread's id equals the process id.
    return ::syscall(SYS_gettid) == ::getpid();
}

void MainQueue::runUntilStopped() {
    runLoop(std::nullopt);
}

void MainQueue::runFor(Duration duration) {
    runLoop(Clock::now() + duration);
}

void MainQueue::stop() {
    std::shared_ptr<MainQueueDriver> driver;
    {
        std::lock_guard lock(state().mutex);
        // Stays set until a pass takes it, so a stop requested while no loop runs ends the next
        // run before its first task.
        state().stopRequested = true;
        driver = state().driver;
    }
    driver->wakeUp();
}

void MainQueue::setDriver(std::unique_ptr<MainQueueDriver> driver) {
    std::lock_guard lock(state().mutex);
    assert(!state().running);
    state().driver = driver ? std::shared_ptr<MainQueueDriver>(std::move(driver))
                            : std::make_shared<PlainLoopDriver>();
}

MainQueue::DueState MainQueue::runDueTasks() {
    assert(isMainThread());
    QueueState& s = state();
    // Only tasks queued before this pass run in it, so a task that keeps posting cannot starve
    // the driver's own events.
    unsigned long long sequenceLimit;
    {
        std::lock_guard lock(s.mutex);
        // With tasks 5 and 6 queued the limit is 7; if task 5 posts another, that one gets number
        // 7 and waits for the next pass.
        sequenceLimit = s.nextSequence;
    }
    const Clock::time_point now = Clock::now();
    for (;;) {
        Task task;
        {
            std::lock_guard lock(s.mutex);
            // Checked before each task, so a task that calls stop() is the last to run; the rest
            // stay queued for a later run.
            if (s.stopRequested) {
                s.stopRequested = false;
                DueState result{true, std::nullopt};
                if (!s.tasks.empty())
                    result.nextDueTime = s.tasks.top().due;
                return result;
            }
            if (s.tasks.empty() || s.tasks.top().due > now ||
                s.tasks.top().sequence >= sequenceLimit) {
                // The due time may already be past, when a task was posted during this pass; the
                // driver's timed wait then ends immediately and the next pass takes it.
                DueState result;
                if (!s.tasks.empty())
                    result.nextDueTime = s.tasks.top().due;
                return result;
            }
            // priority_queue::top() is const; the task is moved out just before it is popped.
            task = std::move(const_cast<QueuedTask&>(s.tasks.top()).task);
            s.tasks.pop();
        }
        // Runs with the mutex released, so the task can post or stop. It is also destroyed outside
        // the lock, at the end of this iteration.
        runTask(task);
    }
}

} // namespace ov
