/*
 * Checks a pool that threads share by taking elements with pop and giving them back with push. pop
 * hands out the element returned last; when none is left it asks the handler for a new one as long
 * as the limit allows, and otherwise blocks until an element comes in. Since pop can block, the
 * tests that expect a wait call it on a second thread and supply the element from the first.
 */
#include "foundation/pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Pool, MakesElementsOnDemandAndReusesTheLatestReturned) {
    ov::Pool<int> pool;
    int made = 0;
    pool.setNewElementHandler([&]() -> std::optional<int> { return 100 + made++; });
    EXPECT_EQ(pool.pop(), 100);
    EXPECT_EQ(pool.pop(), 101);
    pool.push(7);
    pool.push(8);
    EXPECT_EQ(pool.pop(), 8);
    EXPECT_EQ(pool.pop(), 7);
    EXPECT_EQ(pool.pop(), 102);
    // Counts the elements the pool has made, not those lying in it: 100, 101 and 102 make three, 7
    // and 8 came in through push and add nothing, and the pool is empty by now.
    EXPECT_EQ(pool.numberOfElements(), 3);
}

TEST(Pool, SeededElementsCountTowardsTheLimit) {
    ov::Pool<std::string> pool;
    int made = 0;
    pool.setNewElementHandler([&]() -> std::optional<std::string> {
        ++made;
        return "new";
    });
    pool.setMaximumElements(3);
    pool.addNewElements({"a", "b", "c"});
    EXPECT_EQ(pool.pop(), "c");
    EXPECT_EQ(pool.pop(), "b");
    EXPECT_EQ(pool.pop(), "a");
    EXPECT_EQ(pool.numberOfElements(), 3);
    EXPECT_EQ(made, 0);

    // The limit is reached: the next pop waits for a push instead of making one.
    auto waiting = std::async(std::launch::async, [&] { return pool.pop(); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    pool.push("back");
    EXPECT_EQ(waiting.get(), "back");
    EXPECT_EQ(made, 0);
}

TEST(Pool, TakerOnAnotherThreadWaitsForTheOnlyElement) {
    ov::Pool<int> pool;
    std::atomic<int> made{0};
    pool.setNewElementHandler([&]() -> std::optional<int> { return ++made; });
    pool.setMaximumElements(1);
    const int first = pool.pop();

    auto second = std::async(std::launch::async, [&] { return pool.pop(); });
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
    pool.push(first);
    EXPECT_EQ(second.get(), first);
    EXPECT_EQ(made, 1);
}

TEST(Pool, HandlerThatMakesNothingLeavesPopWaiting) {
    ov::Pool<int> pool;
    pool.setNewElementHandler([]() -> std::optional<int> { return std::nullopt; });
    auto waiting = std::async(std::launch::async, [&] { return pool.pop(); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    // Adding elements wakes a waiting pop just as push does. The handler's empty results are not
    // counted, so the total ends at 1.
    pool.addNewElements({5});
    EXPECT_EQ(waiting.get(), 5);
    EXPECT_EQ(pool.numberOfElements(), 1);
}

TEST(Pool, ManyThreadsShareALimitedPool) {
    ov::Pool<int> pool;
    std::atomic<int> made{0};
    pool.setNewElementHandler([&]() -> std::optional<int> { return made++; });
    pool.setMaximumElements(3);
    std::atomic<int> inUse{0};
    std::atomic<int> mostInUse{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const int element = pool.pop();
                const int now = ++inUse;
                int seen = mostInUse.load();
                // Raises the recorded maximum without a lock: a failed exchange loads the current
                // value into seen, and the loop ends once that value is at least as large as now.
                while (now > seen && !mostInUse.compare_exchange_weak(seen, now)) {
                }
                // Counted down before the push. The other way round, another thread could take the
                // element and count itself first, and the maximum could pass 3 although the pool
                // kept its limit.
                --inUse;
                pool.push(element);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(made, 3);
    EXPECT_LE(mostInUse, 3);
    EXPECT_EQ(pool.numberOfElements(), 3);
}

TEST(Pool, DestructionCleansUpTheElementsStillInThePool) {
    // Declared outside the block because the pool's destructor calls the handler that fills it.
    std::vector<std::string> cleaned;
    {
        ov::Pool<std::string> pool;
        pool.setCleanupElementHandler([&](std::string& e) { cleaned.push_back(e); });
        pool.addNewElements({"first", "second", "taken"});
        // A popped element is its taker's concern, so the pool does not clean it up when it is
        // destroyed.
        EXPECT_EQ(pool.pop(), "taken");
    }
    EXPECT_EQ(cleaned, (std::vector<std::string>{"first", "second"}));
}

} // namespace
