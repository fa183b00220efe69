// A serial queue: tasks run one at a time on the queue's own thread.
//
// Guarantees:
//  1. Every task runs on the queue's thread, one at a time, never two at once.
//  2. Tasks given to async() run in the order they were given, whichever threads gave them.
//  3. A task given to asyncAfter() runs no earlier than its delay after the call; tasks that become
//     due at the same moment run in the order they were given.
//  4. sync() returns after its task has run on the queue's thread, after every task given to
//     async() before it; an exception thrown by the task is rethrown to the caller of sync().
//  5. Destroying the queue runs the tasks that are already due, drops delayed tasks that are not,
//     and joins the thread.
//
// Thread rules: any thread may call async(), asyncAfter() and sync(), except that sync() and the
// destructor must not be called on the queue's own thread (that would wait for itself).
// Tasks given to async() and asyncAfter() must not throw: an escaping exception ends the process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace ov {

class SerialQueue {
public:
    using Task = std::function<void()>;
    using Duration = std::chrono::steady_clock::duration;

    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task);
    void asyncAfter(Duration delay, Task task);
    // Blocks until `task` has run on the queue's thread.
    void sync(const Task& task);

    [[nodiscard]] const std::string& name() const { return m_name; }
    // Whether the calling thread is this queue's thread.
    [[nodiscard]] bool isCurrent() const;

private:
    struct QueuedTask {
        std::chrono::steady_clock::time_point due;
        unsigned long long sequence;
        Task task;
    };
    struct LaterFirst {
        bool operator()(const QueuedTask& a, const QueuedTask& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    void enqueue(std::chrono::steady_clock::time_point due, Task task);
    void runLoop();

    const std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::priority_queue<QueuedTask, std::vector<QueuedTask>, LaterFirst> m_tasks;
    unsigned long long m_nextSequence = 0;
    bool m_stopping = false;
    std::atomic<std::thread::id> m_threadId;
    std::thread m_thread;
};

} // namespace ov
