/*
 * Checks the queue that runs tasks on the main thread: order, delays, stopping, timed runs and a
 * replaceable driver. Tasks may be posted from any thread but run only while the main thread is
 * inside runUntilStopped or runFor. The queue is one for the whole process, so a task or stop
 * request left over from one test would show up in the next. For this reason the tests stop and
 * drain it themselves.
 */
#include "foundation/main_queue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Leaves no task behind for the next test.
void drain() {
    // A run of no length still executes the tasks that are already due, then returns without
    // waiting for delayed ones.
    ov::MainQueue::runFor(0ms);
}

TEST(MainQueue, RunsPostedTasksInOrderOnTheMainThread) {
    ASSERT_TRUE(ov::MainQueue::isMainThread());
    std::vector<int> order;
    bool allOnMain = true;
    for (int i = 0; i < 5; ++i)
        ov::MainQueue::post([&, i] {
            order.push_back(i);
            allOnMain = allOnMain && ov::MainQueue::isMainThread();
        });
    // Posted last, so it ends the run only after the five tasks before it.
    ov::MainQueue::post([] { ov::MainQueue::stop(); });
    ov::MainQueue::runUntilStopped();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST(MainQueue, KeepsOrderOfTasksPostedFromOtherThreads) {
    std::vector<int> order;
    std::thread worker([&] {
        EXPECT_FALSE(ov::MainQueue::isMainThread());
        for (int i = 0; i < 100; ++i)
            ov::MainQueue::post([&, i] { order.push_back(i); });
        ov::MainQueue::post([] { ov::MainQueue::stop(); });
    });
    ov::MainQueue::runUntilStopped(); // wakes up for work posted while it waits
    // The list needs no lock: the worker only posts, and the main thread alone appends to it and
    // reads it.
    worker.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(MainQueue, DelayedTasksRunNoEarlierThanTheirDelayAndInDueOrder) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> order;
    const auto start = Clock::now();
    Clock::duration lateElapsed{};
    ov::MainQueue::postAfter(60ms, [&] {
        lateElapsed = Clock::now() - start;
        order.push_back("late");
        ov::MainQueue::stop();
    });
    ov::MainQueue::postAfter(20ms, [&] { order.push_back("early"); });
    ov::MainQueue::post([&] { order.push_back("now"); });
    ov::MainQueue::runUntilStopped();
    // Tasks go by due time, not by the order of posting: the one posted last is due at once, the
    // others after about 20 and 60 ms.
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_GE(lateElapsed, 60ms);
}

TEST(MainQueue, TaskThatBecameDueEarlierRunsBeforeALaterImmediateOne) {
    std::vector<std::string> order;
    ov::MainQueue::postAfter(10ms, [&] { order.push_back("delayed"); });
    // The delayed task falls due at about 10 ms and the next one is posted at 20 ms or later, so
    // ordering by due time puts the delayed one first.
    std::this_thread::sleep_for(20ms); // due while nothing runs the queue
    ov::MainQueue::post([&] { order.push_back("immediate"); });
    drain();
    EXPECT_EQ(order, (std::vector<std::string>{"delayed", "immediate"}));
}

TEST(MainQueue, StopEndsTheRunAfterTheCurrentTaskAndKeepsTheRest) {
    std::vector<int> order;
    ov::MainQueue::post([&] {
        order.push_back(1);
        // Only marks the run to end: the task carries on and appends 2, while the task that
        // appends 3 stays queued for the next run.
        ov::MainQueue::stop();
        order.push_back(2); // the running task finishes
    });
    ov::MainQueue::post([&] { order.push_back(3); });
    ov::MainQueue::runUntilStopped();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, StopBeforeARunEndsTheNextRunAtOnce) {
    std::atomic<bool> ran{false};
    // Joined at once, so the request is already pending when the run begins. That run uses it up
    // without starting the task, and the drain below then works normally.
    std::thread([] { ov::MainQueue::stop(); }).join();
    ov::MainQueue::post([&] { ran = true; });
    ov::MainQueue::runUntilStopped();
    EXPECT_FALSE(ran);
    drain();
    EXPECT_TRUE(ran);
}

TEST(MainQueue, RunForReturnsAfterItsTimeHavingRunWhatBecameDue) {
    using Clock = std::chrono::steady_clock;
    bool early = false, late = false;
    ov::MainQueue::postAfter(10ms, [&] { early = true; });
    ov::MainQueue::postAfter(10s, [&] { late = true; });
    const auto start = Clock::now();
    ov::MainQueue::runFor(50ms);
    const auto elapsed = Clock::now() - start;
    EXPECT_TRUE(early);
    EXPECT_FALSE(late);
    // The run lasts its full time even though the last due task ran at about 10 ms. The wide upper
    // limit allows for a slow machine but still shows that it did not wait for the 10 s task.
    EXPECT_GE(elapsed, 50ms);
    EXPECT_LT(elapsed, 5s);
}

TEST(MainQueue, AcceptsAPluggedInDriver) {
    // A driver that counts its wake-ups and otherwise runs each pass itself.
    struct CountingDriver : ov::MainQueueDriver {
        std::atomic<int>* wakeUps;
        void wakeUp() override { ++*wakeUps; }
        // Ignores the time limit, which is enough here because the test only calls
        // runUntilStopped. Each pass reports whether a stop was requested, and that ends the loop.
        void run(std::optional<TimePoint>) override {
            while (!ov::MainQueue::runDueTasks().stopRequested)
                std::this_thread::sleep_for(1ms);
        }
    };
    std::atomic<int> wakeUps{0};
    auto driver = std::make_unique<CountingDriver>();
    // The counter belongs to the test and not to the driver, because ownership of the driver moves
    // to the queue and the count is read after it has been replaced.
    driver->wakeUps = &wakeUps;
    ov::MainQueue::setDriver(std::move(driver));
    bool ran = false;
    ov::MainQueue::post([&] {
        ran = true;
        ov::MainQueue::stop();
    });
    ov::MainQueue::runUntilStopped();
    // Takes the test's driver out again before wakeUps goes out of scope, since the driver holds a
    // pointer to it.
    ov::MainQueue::setDriver(nullptr);
    EXPECT_TRUE(ran);
    // stop wakes the driver even when it is called from a task that the driver itself is running.
    EXPECT_EQ(wakeUps.load(), 2); // the post and the stop
}

} // namespace
