/*
 * Implements one-shot and repeating timers on top of the delayed posting of the main queue or a
 * serial queue. arm() queues a single task for nextFire; that task calls fire(), which runs the
 * callback and, for a repeating timer that is still valid, moves nextFire on and arms again. Each
 * queued task holds the shared State, so it can run after the Timer is gone and then finds valid
 * false. firingMutex is what lets invalidate() wait for a running callback.
 */
#include "foundation/timer.h"

#include "foundation/main_queue.h"
#include "foundation/serial_queue.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace ov {

using Clock = std::chrono::steady_clock;

struct Timer::State {
    std::mutex firingMutex; // held while the callback runs
    std::atomic<bool> valid{true};
    std::atomic<std::thread::id> firingThread{};
    Duration interval;
    bool repeats;
    Callback callback;
    std::function<void(Duration, std::function<void()>)> schedule;
    Clock::time_point nextFire;
};

namespace {

void arm(const std::shared_ptr<Timer::State>& state);

void fire(const std::shared_ptr<Timer::State>& state) {
    std::lock_guard lock(state->firingMutex);
    if (!state->valid)
        return;
    // Cleared before the callback, so that isValid() is already false inside a one-shot callback.
    if (!state->repeats)
        state->valid = false;
    state->firingThread = std::this_thread::get_id();
    state->callback();
    state->firingThread = std::thread::id{};
    if (!state->repeats || !state->valid)
        return;
    const Clock::time_point now = Clock::now();
    state->nextFire += state->interval;
    // With an interval of 10, a firing due at 100 whose callback ends at 135 moves to 110; (135 -
    // 110) / 10 + 1 = 3 more steps give 140, still on the fixed schedule.
    if (state->nextFire <= now) {
        const auto missed = (now - state->nextFire) / state->interval + 1;
        state->nextFire += missed * state->interval;
    }
    arm(state);
}

void arm(const std::shared_ptr<Timer::State>& state) {
    state->schedule(state->nextFire - Clock::now(), [state] { fire(state); });
}

std::shared_ptr<Timer::State> makeState(Timer::Duration interval, bool repeats,
                                        Timer::Callback callback) {
    auto state = std::make_shared<Timer::State>();
    // A repeating timer with no interval would spin; one tick of the clock is the shortest.
    state->interval = std::max(interval, Timer::Duration(repeats ? 1 : 0));
    state->repeats = repeats;
    state->callback = std::move(callback);
    state->nextFire = Clock::now() + state->interval;
    return state;
}

} // namespace

Timer::Timer(Duration interval, bool repeats, Callback callback)
    : m_state(makeState(interval, repeats, std::move(callback))) {
    m_state->schedule = [](Duration delay, std::function<void()> task) {
        MainQueue::postAfter(delay, std::move(task));
    };
    arm(m_state);
}

Timer::Timer(SerialQueue& queue, Duration interval, bool repeats, Callback callback)
    : m_state(makeState(interval, repeats, std::move(callback))) {
    m_state->schedule = [&queue](Duration delay, std::function<void()> task) {
        queue.asyncAfter(delay, std::move(task));
    };
    arm(m_state);
}

Timer::~Timer() {
    invalidate();
}

void Timer::invalidate() {
    m_state->valid = false;
    // Inside its own callback this thread already holds firingMutex, and locking it again would
    // deadlock.
    if (m_state->firingThread.load() != std::this_thread::get_id()) {
        // Waits for a callback running on another thread.
        std::lock_guard lock(m_state->firingMutex);
    }
}

bool Timer::isValid() const {
    return m_state->valid;
}

} // namespace ov
