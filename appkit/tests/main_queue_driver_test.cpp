/*
 * Runs the main queue on top of Qt's event loop and checks order, timing, stopping and undo
 * grouping. The fixture installs the driver before each test and removes it afterwards. Some tests
 * spin Qt's own loop and expect posted blocks to run there; others call the queue's run functions
 * and expect Qt events to be served. Blocks run on the main thread, so the tests share plain local
 * variables with them, and these must live until the blocks have run.
 */
#include "appkit/main_queue_driver.h"
#include "foundation/main_queue.h"
#include "foundation/undo_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class MainQueueDriverTest : public ::testing::Test {
protected:
    void SetUp() override { ov::installQtMainQueueDriver(); }
    void TearDown() override { ov::uninstallQtMainQueueDriver(); }

    // Runs Qt's own event loop (not the main queue's) until `done` or a generous time-out.
    static void spinQtUntil(const std::function<bool()>& done) {
        QEventLoop loop;
        QTimer poll;
        // The condition is evaluated on the thread that spins the loop, between other events, so
        // it may read what posted blocks write without a lock.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(1);
        // The limit keeps a lost post from hanging the test; callers must therefore check their
        // condition again afterwards.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST_F(MainQueueDriverTest, PostsFromFourThreadsRunInOrderOnTheGuiThread) {
    constexpr int kThreads = 4;
    constexpr int kPosts = 2000;
    // These lists and the total need no lock as long as the blocks run on the main thread. The
    // counter is atomic because it is raised exactly when that fails.
    std::array<std::vector<int>, kThreads> seen;
    std::atomic<int> offMainThread{0};
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                // The thread and post numbers are copied, because the loop variables change or
                // vanish before the block runs.
                ov::MainQueue::post([&, t, i] {
                    if (!ov::MainQueue::isMainThread())
                        ++offMainThread;
                    seen[t].push_back(i);
                    ++total;
                });
            }
        });
    }
    spinQtUntil([&] { return total == kThreads * kPosts; });
    // Joined before the assertion, which can leave the function: destroying a thread that is still
    // joinable ends the program.
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(total, kThreads * kPosts);
    EXPECT_EQ(offMainThread, 0);
    // Order is promised within one thread's posts; how the four threads mix is left open.
    for (const auto& list : seen) {
        std::vector<int> expected(kPosts);
        for (int i = 0; i < kPosts; ++i)
            expected[i] = i;
        EXPECT_EQ(list, expected);
    }
}

TEST_F(MainQueueDriverTest, DelayedPostsAreNeverEarly) {
    // The delays are out of order, so a later post can be due before an earlier one, as 2 ms is
    // after 40 ms.
    const std::vector<Clock::duration> delays = {0ms, 1ms, 3ms, 7ms, 15ms, 40ms, 2ms, 25ms};
    std::vector<Clock::duration> waited(delays.size(), Clock::duration::min());
    int ran = 0;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        // Taken before the post, so the measured wait can't come out shorter than the real one.
        const Clock::time_point posted = Clock::now();
        ov::MainQueue::postAfter(delays[i], [&, i, posted] {
            waited[i] = Clock::now() - posted;
            ++ran;
        });
    }
    spinQtUntil([&] { return ran == static_cast<int>(delays.size()); });
    ASSERT_EQ(ran, static_cast<int>(delays.size()));
    for (std::size_t i = 0; i < delays.size(); ++i)
        EXPECT_GE(waited[i], delays[i]) << "post " << i;
}

TEST_F(MainQueueDriverTest, RunUntilStoppedKeepsQtEventsFlowing) {
    bool qtTimerFired = false;
    QTimer::singleShot(5, [&] {
        qtTimerFired = true;
        // Stopping from a post made inside a Qt timer needs both sides to work: Qt must deliver
        // the timer during the run, and the queue must then notice the new post.
        ov::MainQueue::post([] { ov::MainQueue::stop(); });
    });
    ov::MainQueue::runUntilStopped();
    EXPECT_TRUE(qtTimerFired);

    // runFor returns at its deadline and has run what became due before it.
    bool due = false;
    ov::MainQueue::postAfter(5ms, [&] { due = true; });
    const Clock::time_point start = Clock::now();
    ov::MainQueue::runFor(40ms);
    EXPECT_TRUE(due);
    EXPECT_GE(Clock::now() - start, 40ms);
}

TEST_F(MainQueueDriverTest, StopBeforeARunEndsTheNextRunAtOnce) {
    ov::MainQueue::stop();
    // Delivers the driver's wake-up: its pass sees the stop while no run is in progress.
    QCoreApplication::sendPostedEvents();
    const Clock::time_point start = Clock::now();
    // The wide gap between 5 s and 1 s separates a remembered stop from a full run, even on a slow
    // machine.
    ov::MainQueue::runFor(5s);
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(MainQueueDriverTest, EachTurnOfTheLoopIsOneUndoStep) {
    ov::UndoManager undo;
    int value = 0;
    ov::MainQueue::post([&] {
        undo.registerUndo(&value, [&] { value = 0; });
        undo.registerUndo(&value, [&] { value = 0; });
        value = 2;
    });
    ov::MainQueue::runFor(30ms);
    // The turn's end has closed the group, so the level is 0 and the two registrations count as
    // one step.
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoCount(), 1u);
}

} // namespace
