/*
 * Checks callbacks driven by time: a one-shot action that runs on a given serial queue, and a
 * repeating progress observer. The tests run the main queue long enough for deadlines to pass
 * before they look at the counters.
 */
#include "foundation/delayed_action.h"
#include "foundation/main_queue.h"
#include "foundation/progress_observer.h"
#include "foundation/serial_queue.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(DelayedAction, FiringEarlyRunsTheBlockOnceOnItsQueue) {
    ov::SerialQueue queue("actions");
    std::atomic<int> runs{0};
    std::atomic<bool> onQueue{false};
    ov::DelayedAction action(0.2, queue, [&] {
        onQueue = queue.isCurrent();
        ++runs;
    });
    EXPECT_TRUE(action.fire());
    ov::MainQueue::runFor(400ms); // the deadline passes and finds nothing
    EXPECT_FALSE(action.fire());
    // An empty synchronous block returns after the blocks queued before it, so the counters are
    // final when read.
    queue.sync([] {});
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onQueue);
}

TEST(DelayedAction, RunsAtItsDeadlineUnlessCancelled) {
    ov::SerialQueue queue("actions");
    std::atomic<int> ran{0};
    std::atomic<int> cancelledRan{0};
    ov::DelayedAction action(0.05, queue, [&] { ++ran; });
    ov::DelayedAction cancelled(0.05, queue, [&] { ++cancelledRan; });
    // A negative delay counts as already due; this action supplies the second of the two expected
    // runs.
    ov::DelayedAction negative(-1.0, queue, [&] { ++ran; });
    cancelled.cancel();
    ov::MainQueue::runFor(200ms);
    queue.sync([] {});
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(cancelledRan, 0);
    // Firing reports false both after a cancellation and after the block has run.
    EXPECT_FALSE(cancelled.fire());
    EXPECT_FALSE(action.fire());
}

TEST(ProgressObserver, CallsBackWithTheSameProgressUntilInvalidated) {
    auto progress = std::make_shared<ov::Progress>(10);
    progress->setCompletedUnitCount(4);
    int calls = 0;
    ov::ProgressObserver observer(progress, 0.05, [&](const std::shared_ptr<ov::Progress>& p) {
        EXPECT_EQ(p, progress);
        ++calls;
    });
    EXPECT_EQ(observer.progress(), progress);
    ov::MainQueue::runFor(280ms);
    // 280 ms leave room for five intervals of 50 ms; asking for three tolerates a slow machine.
    EXPECT_GE(calls, 3);
    observer.invalidate();
    // Three more intervals pass after this count is taken, so a timer still alive would show.
    const int before = calls;
    ov::MainQueue::runFor(150ms);
    EXPECT_EQ(calls, before);
    EXPECT_DOUBLE_EQ(progress->fractionCompleted(), 0.4);
}

} // namespace
