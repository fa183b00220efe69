#include "foundation/main_queue.h"
#include "foundation/serial_queue.h"
#include "foundation/timer.h"
#include "testing/poll_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(Timer, OneShotFiresOnceOnTheMainQueueAfterItsInterval) {
    using Clock = std::chrono::steady_clock;
    int fired = 0;
    const auto start = Clock::now();
    Clock::duration elapsed{};
    ov::Timer timer(20ms, false, [&] {
        ++fired;
        elapsed = Clock::now() - start;
        EXPECT_TRUE(ov::MainQueue::isMainThread());
    });
    EXPECT_TRUE(timer.isValid());
    ov::MainQueue::runFor(100ms);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(elapsed, 20ms);
    EXPECT_FALSE(timer.isValid());
}

TEST(Timer, RepeatingTimerFiresUntilItInvalidatesItself) {
    int fired = 0;
    ov::Timer* self = nullptr;
    ov::Timer timer(5ms, true, [&] {
        if (++fired == 3) {
            self->invalidate();
            ov::MainQueue::postAfter(30ms, [] { ov::MainQueue::stop(); });
        }
    });
    self = &timer;
    ov::MainQueue::runUntilStopped();
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer.isValid());
}

TEST(Timer, RepeatingTimerSkipsMissedFiringsInsteadOfBursting) {
    int fired = 0;
    ov::Timer timer(10ms, true, [&] { ++fired; });
    std::this_thread::sleep_for(100ms); // the main queue is busy for ten intervals
    // One pass over what is due: the ten missed firings are one, plus at most the next one if
    // its time came during the pass.
    ov::MainQueue::runDueTasks();
    EXPECT_GE(fired, 1);
    EXPECT_LE(fired, 2);
}

TEST(Timer, DestroyedTimerNeverFires) {
    int fired = 0;
    {
        ov::Timer timer(5ms, false, [&] { ++fired; });
    }
    ov::MainQueue::runFor(30ms);
    EXPECT_EQ(fired, 0);
}

TEST(Timer, InvalidateFromAnotherThreadWaitsForARunningCallback) {
    ov::SerialQueue queue("test.timer");
    std::atomic<bool> started{false}, finished{false};
    std::atomic<int> fired{0};
    ov::Timer timer(queue, 1ms, true, [&] {
        ++fired;
        EXPECT_TRUE(queue.isCurrent());
        started = true;
        std::this_thread::sleep_for(30ms);
        finished = true;
    });
    ASSERT_TRUE(cw::testing::pollUntil([&] { return started.load(); }));
    timer.invalidate();
    EXPECT_TRUE(finished); // invalidate() waited for the callback in progress
    const int firedAtInvalidation = fired;
    // Proves that it fires no more: twenty intervals pass, and there is no event for "never".
    std::this_thread::sleep_for(20ms);
    queue.sync([] {});
    EXPECT_EQ(fired.load(), firedAtInvalidation);
}

} // namespace
