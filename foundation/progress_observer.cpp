/*
 * Computes how far a unit count has come and reports it periodically. The observer's timer calls
 * back with the shared progress, which the callback then reads.
 */
#include "foundation/progress_observer.h"

#include "foundation/timer.h"

#include <chrono>

namespace ov {

// The total is read once, so the zero check and the division use the same value. The result is not
// capped: 3 of 2 units gives 1.5.
double Progress::fractionCompleted() const {
    const std::int64_t total = totalUnitCount();
    if (total <= 0)
        return 0;
    return static_cast<double>(completedUnitCount()) / static_cast<double>(total);
}

ProgressObserver::ProgressObserver(std::shared_ptr<Progress> progress, double interval,
                                   Callback callback)
    : m_progress(std::move(progress)) {
    const auto period =
        std::chrono::duration_cast<Timer::Duration>(std::chrono::duration<double>(interval));
    // The closure owns its own reference to the progress and never touches the observer.
    m_timer = std::make_unique<Timer>(period, true,
                                      [progress = m_progress, callback = std::move(callback)] {
                                          if (callback)
                                              callback(progress);
                                      });
}

// Destroying the observer stops its timer, so a forgotten observer cannot keep calling back.
ProgressObserver::~ProgressObserver() = default;

void ProgressObserver::invalidate() {
    m_timer->invalidate();
}

} // namespace ov
