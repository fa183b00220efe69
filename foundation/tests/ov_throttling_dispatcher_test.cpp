#include "foundation/main_queue.h"
#include "foundation/ov_throttling_dispatcher.h"
#include "foundation/serial_queue.h"
#include "testing/poll_until.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Records which blocks started and ended, and when.
class Runs {
public:
    std::function<void()> block(std::string name, Clock::duration runTime = 0s) {
        return [this, name, runTime] {
            add(name + " start");
            std::this_thread::sleep_for(runTime);
            add(name + " end");
        };
    }
    std::vector<std::string> names() {
        std::lock_guard guard(m_mutex);
        std::vector<std::string> result;
        for (const auto& [name, time] : m_events)
            result.push_back(name);
        return result;
    }
    Clock::time_point at(const std::string& name) {
        std::lock_guard guard(m_mutex);
        for (const auto& [event, time] : m_events)
            if (event == name)
                return time;
        return {};
    }

private:
    void add(std::string name) {
        std::lock_guard guard(m_mutex);
        m_events.emplace_back(std::move(name), Clock::now());
    }
    std::mutex m_mutex;
    std::vector<std::pair<std::string, Clock::time_point>> m_events;
};

using Names = std::vector<std::string>;

TEST(OVThrottlingDispatcher, BetweenStartsRunsTheFirstAtOnceAndTheLatestAfterTheInterval) {
    // Declared first so it outlives the queue, whose thread may still run a delayed block.
    Runs runs;
    ov::SerialQueue queue("execution");
    ov::OVThrottlingDispatcher dispatcher(queue, 0.3);
    // B and C come within A's interval however busy the machine is: nothing lies between them.
    dispatcher.dispatch(runs.block("A"));
    dispatcher.dispatch(runs.block("B"));
    dispatcher.dispatch(runs.block("C"));
    ASSERT_TRUE(cw::testing::pollUntil([&] { return runs.names().size() == 4; }));
    EXPECT_EQ(runs.names(), (Names{"A start", "A end", "C start", "C end"}));
    // The interval separates submissions; A may start a little after it was submitted.
    EXPECT_GE(runs.at("C start") - runs.at("A start"), 280ms);

    // Once the interval after C has ended empty the dispatcher is idle, so D runs at once
    // instead of waiting for the end of another interval.
    const Clock::time_point idle = runs.at("C start") + 2 * 300ms;
    ASSERT_TRUE(cw::testing::pollUntil([&] { return Clock::now() >= idle; }));
    dispatcher.dispatch(runs.block("D"));
    ASSERT_TRUE(cw::testing::pollUntil([&] { return runs.names().size() == 6; }));
    queue.sync([] {});
    EXPECT_EQ(runs.names(), (Names{"A start", "A end", "C start", "C end", "D start", "D end"}));
}

TEST(OVThrottlingDispatcher, BetweenExecutionWaitsFromTheEndOfEachRun) {
    // Declared first so it outlives the queue, whose thread may still run a delayed block.
    Runs runs;
    ov::SerialQueue queue("execution");
    ov::OVThrottlingDispatcher dispatcher(queue, 0.2, ov::OVThrottlingMode::betweenExecution);
    dispatcher.dispatch(runs.block("A", 300ms));
    std::this_thread::sleep_for(100ms);
    dispatcher.dispatch(runs.block("B"));
    dispatcher.dispatch(runs.block("C"));
    std::this_thread::sleep_for(500ms);   // A ends at ~0.3 s, C runs at ~0.5 s
    dispatcher.dispatch(runs.block("D")); // during the wait after C
    std::this_thread::sleep_for(500ms);
    queue.sync([] {});

    EXPECT_EQ(runs.names(), (Names{"A start", "A end", "C start", "C end", "D start", "D end"}));
    EXPECT_GE(runs.at("C start") - runs.at("A end"), 200ms);
    EXPECT_GE(runs.at("D start") - runs.at("C end"), 200ms);
}

TEST(OVThrottlingDispatcher, UnknownModeDropsEveryBlock) {
    // Declared first so it outlives the queue, whose thread may still run a delayed block.
    Runs runs;
    ov::SerialQueue queue("execution");
    ov::OVThrottlingDispatcher dispatcher(queue, 0.05, 2);
    dispatcher.dispatch(runs.block("A"));
    std::this_thread::sleep_for(150ms);
    queue.sync([] {});
    EXPECT_TRUE(runs.names().empty());
}

TEST(OVThrottlingDispatcher, DestructionDropsThePendingBlock) {
    // Declared first so it outlives the queue, whose thread may still run a delayed block.
    Runs runs;
    ov::SerialQueue queue("execution");
    {
        ov::OVThrottlingDispatcher dispatcher(queue, 0.2);
        dispatcher.dispatch(runs.block("A"));
        dispatcher.dispatch(runs.block("B")); // pending until the interval ends
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(300ms);
    queue.sync([] {});
    EXPECT_EQ(runs.names(), (Names{"A start", "A end"}));
}

TEST(OVThrottlingDispatcher, RunsBlocksOnTheMainQueue) {
    std::vector<std::string> ran;
    ov::OVThrottlingDispatcher dispatcher(ov::ObserverQueue::main(), 0.05);
    dispatcher.dispatch([&] { ran.push_back(ov::MainQueue::isMainThread() ? "A main" : "A"); });
    dispatcher.dispatch([&] { ran.push_back("B"); });
    dispatcher.dispatch([&] { ran.push_back(ov::MainQueue::isMainThread() ? "C main" : "C"); });
    ov::MainQueue::runFor(200ms);
    EXPECT_EQ(ran, (Names{"A main", "C main"}));
}

} // namespace
