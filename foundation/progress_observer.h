// A unit count of work done, and an observer that hands it to a callback at a fixed interval.
//
// Progress: any thread may read and change the counts.
// ProgressObserver: make, invalidate and destroy it on the main thread; its callbacks run on the
// main queue, about every `interval` seconds, until invalidate() or destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ov {

class Timer;

class Progress {
public:
    explicit Progress(std::int64_t totalUnitCount = 0) : m_total(totalUnitCount) {}

    [[nodiscard]] std::int64_t totalUnitCount() const { return m_total.load(); }
    void setTotalUnitCount(std::int64_t total) { m_total.store(total); }
    [[nodiscard]] std::int64_t completedUnitCount() const { return m_completed.load(); }
    void setCompletedUnitCount(std::int64_t completed) { m_completed.store(completed); }
    // completed / total; 0 while the total is not positive.
    [[nodiscard]] double fractionCompleted() const;

private:
    std::atomic<std::int64_t> m_total;
    std::atomic<std::int64_t> m_completed{0};
};

class ProgressObserver {
public:
    using Callback = std::function<void(const std::shared_ptr<Progress>&)>;

    ProgressObserver(std::shared_ptr<Progress> progress, double interval, Callback callback);
    ~ProgressObserver();
    ProgressObserver(const ProgressObserver&) = delete;
    ProgressObserver& operator=(const ProgressObserver&) = delete;

    [[nodiscard]] const std::shared_ptr<Progress>& progress() const { return m_progress; }
    // Stops the timer; no callback follows.
    void invalidate();

private:
    std::shared_ptr<Progress> m_progress;
    std::unique_ptr<Timer> m_timer;
};

} // namespace ov
