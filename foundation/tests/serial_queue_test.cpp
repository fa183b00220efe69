/*
 * Checks that a serial queue runs its tasks one at a time and in order on its own thread, that
 * sync waits and passes exceptions on, that delayed tasks keep their due order, and what
 * destruction does with waiting tasks. The tasks record into local variables of the test, which
 * are read only after a sync, a poll or the queue's destruction has made sure that the writing is
 * over.
 */
#include "foundation/serial_queue.h"
#include "testing/poll_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    ov::SerialQueue queue("test.serial");
    std::vector<int> order;
    std::atomic<int> running{0};
    // Plain types are enough, since only tasks of the queue write them and the test reads them
    // after the sync below.
    bool overlapped = false, allOnQueue = true;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                queue.async([&, t, i] {
                    // fetch_add returns the count before the addition, so anything but 0 means
                    // another task is still inside.
                    overlapped = overlapped || running.fetch_add(1) != 0;
                    allOnQueue = allOnQueue && queue.isCurrent();
                    // Encodes poster and index: task 7 of poster 2 is 2007, which the check below
                    // splits by / 1000 and % 1000.
                    order.push_back(t * 1000 + i);
                    running.fetch_sub(1);
                });
        });
    for (auto& poster : posters)
        poster.join();
    // With all posters joined, this empty task is the last in line, so its return means all 200
    // have run.
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(allOnQueue);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(order.size(), 200u);
    // Each poster's own tasks keep their order.
    std::vector<int> last(4, -1);
    for (int value : order) {
        EXPECT_GT(value % 1000, last[value / 1000]);
        last[value / 1000] = value % 1000;
    }
}

TEST(SerialQueue, SyncWaitsForEarlierTasksAndRethrows) {
    ov::SerialQueue queue("test.sync");
    std::vector<int> order;
    queue.async([&] {
        // Keeps the first task busy so that a sync that did not wait its turn would record 2
        // before 1.
        std::this_thread::sleep_for(20ms);
        order.push_back(1);
    });
    queue.sync([&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("inside"); }), std::runtime_error);
    queue.sync([&] { order.push_back(3); }); // the queue goes on
    EXPECT_EQ(order.back(), 3);
}

TEST(SerialQueue, DelayedTasksRunNoEarlierThanTheirDelayAndInDueOrder) {
    using Clock = std::chrono::steady_clock;
    ov::SerialQueue queue("test.after");
    std::vector<std::string> order;
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    Clock::duration lateElapsed{};
    queue.asyncAfter(50ms, [&] {
        lateElapsed = Clock::now() - start;
        order.push_back("late");
        done = true;
    });
    queue.asyncAfter(10ms, [&] { order.push_back("early"); });
    queue.async([&] { order.push_back("now"); });
    ASSERT_TRUE(cw::testing::pollUntil([&] { return done.load(); }));
    // done is set inside the late task; this waits until that task has returned as well.
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_GE(lateElapsed, 50ms);
}

TEST(SerialQueue, DestructionRunsDueTasksAndDropsFutureOnes) {
    std::atomic<int> ran{0};
    bool delayedRan = false;
    {
        ov::SerialQueue queue("test.teardown");
        // Holds the queue up so that the ten tasks can still be waiting when destruction begins.
        queue.async([&] { std::this_thread::sleep_for(10ms); });
        for (int i = 0; i < 10; ++i)
            queue.async([&] { ++ran; });
        queue.asyncAfter(1h, [&] { delayedRan = true; });
    }
    EXPECT_EQ(ran.load(), 10);
    EXPECT_FALSE(delayedRan);
}

} // namespace
