/*
 * Runs tasks on one dedicated thread, fed from a priority queue ordered by due time and then by
 * sequence number. async(), asyncAfter() and sync() all go through enqueue(), which wakes the
 * loop; the mutex guards the queue, the sequence counter and the stop flag. Tasks themselves run
 * with the mutex released.
 */
#include "foundation/serial_queue.h"

#include <cassert>
#include <exception>
#include <pthread.h>

namespace ov {

namespace {

using Clock = std::chrono::steady_clock;

// An exception leaving a task ends the process here, which is why sync() catches inside the task
// it queues.
void runTask(const SerialQueue::Task& task) noexcept {
    task();
}

} // namespace

// The thread starts in the initialiser list and uses the other members at once, so m_thread must
// stay the last member declared.
SerialQueue::SerialQueue(std::string name)
    : m_name(std::move(name)), m_thread([this] {
          m_threadId = std::this_thread::get_id();
          // Thread names are limited to 15 bytes; a shortened name still helps in a debugger.
          ::pthread_setname_np(::pthread_self(), m_name.substr(0, 15).c_str());
          runLoop();
      }) {}

SerialQueue::~SerialQueue() {
    assert(!isCurrent() && "a serial queue cannot be destroyed from its own thread");
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_one();
    m_thread.join();
}

void SerialQueue::async(Task task) {
    enqueue(Clock::now(), std::move(task));
}

void SerialQueue::asyncAfter(Duration delay, Task task) {
    // A negative delay counts as zero, so such a task cannot get ahead of tasks already due.
    enqueue(Clock::now() + std::max(delay, Duration::zero()), std::move(task));
}

void SerialQueue::sync(const Task& task) {
    assert(!isCurrent() && "sync() on a queue's own thread would wait for itself");
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    std::exception_ptr failure;
    async([&] {
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notifying under the lock keeps the caller from returning, and destroying these stack
        // variables, before notify_one() has finished.
        std::lock_guard lock(doneMutex);
        done = true;
        doneCondition.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCondition.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == m_threadId.load();
}

void SerialQueue::enqueue(Clock::time_point due, Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push(QueuedTask{due, m_nextSequence++, std::move(task)});
    }
    m_condition.notify_one();
}

void SerialQueue::runLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!m_tasks.empty() && m_tasks.top().due <= now) {
            // top() is const, hence the cast. Only the callable is moved out; due and sequence
            // stay intact for the comparisons pop() makes.
            Task task = std::move(const_cast<QueuedTask&>(m_tasks.top()).task);
            m_tasks.pop();
            lock.unlock();
            runTask(task);
            task = nullptr; // release captured state outside the lock
            lock.lock();
            continue;
        }
        // Checked only when nothing is due: on destruction, a task due now still runs, while one
        // due in five seconds is dropped.
        if (m_stopping)
            return;
        if (m_tasks.empty()) {
            m_condition.wait(lock);
        } else {
            // A copy: waiting releases the lock, and a push may move the queued task.
            const Clock::time_point due = m_tasks.top().due;
            m_condition.wait_until(lock, due);
        }
    }
}

} // namespace ov
