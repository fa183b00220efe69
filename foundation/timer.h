// A timer that calls its callback on the main queue or on a serial queue, once or repeatedly.
//
// Guarantees:
//  1. The callback runs only on the timer's queue, first no earlier than one interval after the
//     timer was made.
//  2. A repeating timer fires on a fixed schedule (made + n * interval); firings missed while the
//     queue was busy are skipped, not run in a burst.
//  3. After invalidate() or the destructor returns, the callback does not start again; when called
//     from another thread while the callback runs, they wait for it to finish. The callback may
//     invalidate its own timer.
//
// Thread rules: any thread may make, invalidate or destroy a timer. The serial queue must outlive
// the timer. A callback must not wait for a thread that is invalidating its timer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ov {

class SerialQueue;

class Timer {
public:
    using Duration = std::chrono::steady_clock::duration;
    using Callback = std::function<void()>;

    // A timer on the main queue; it starts at once.
    Timer(Duration interval, bool repeats, Callback callback);
    // A timer on `queue`; it starts at once.
    Timer(SerialQueue& queue, Duration interval, bool repeats, Callback callback);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    // False once invalidated, and after a one-shot timer has fired.
    [[nodiscard]] bool isValid() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ov
