/*
 * Checks how posted notifications reach observers, selected by name and object, and how an
 * observation ends. Without a queue the callback runs on the posting thread before post returns;
 * with one it runs later on that serial queue or on the main queue. The token returned by
 * addObserver owns the observation, so the tests keep it in a variable for as long as calls are
 * wanted. Once a token has been reset, its callback is neither started nor, if another thread was
 * running it, still in progress.
 */
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "foundation/serial_queue.h"
#include "testing/poll_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(NotificationCenter, DeliversSynchronouslyToMatchingObserversInOrder) {
    ov::NotificationCenter center;
    // Only the addresses matter: they serve as two different sender objects.
    int x = 0, y = 0;
    std::string calls;
    auto record = [&](std::string tag) {
        // The tag is copied into the callback because the parameter is gone once record returns,
        // while all callbacks append to the same string.
        return [&calls, tag](const ov::Notification&) { calls += tag; };
    };
    auto a = center.addObserver("N", nullptr, std::nullopt, record("A"));
    auto b = center.addObserver("N", &x, std::nullopt, record("B"));
    auto c = center.addObserver("", nullptr, std::nullopt, record("C"));
    auto d = center.addObserver("M", nullptr, std::nullopt, record("D"));

    // An empty name or a null object in an observer matches anything. Posting N with y skips B,
    // which asked for x. Posting N without an object skips B as well, since null on the posting
    // side is no wildcard.
    const struct {
        const char* name;
        const void* object;
        const char* expected;
    } cases[] = {
        {"N", &x, "ABC"},     {"N", &y, "AC"}, {"N", nullptr, "AC"},
        {"M", nullptr, "CD"}, {"Q", &x, "C"},
    };
    for (const auto& item : cases) {
        calls.clear();
        center.post(item.name, item.object);
        EXPECT_EQ(calls, item.expected) << item.name;
    }
}

TEST(NotificationCenter, PassesNameObjectAndUserInfoOnThePostingThread) {
    ov::NotificationCenter center;
    int object = 0;
    std::optional<ov::Notification> received;
    std::thread::id callingThread;
    auto token = center.addObserver("com.orvanegroup.cratewright.BuildLogDidChange", nullptr,
                                    std::nullopt, [&](const ov::Notification& n) {
                                        received = n;
                                        callingThread = std::this_thread::get_id();
                                    });
    ov::PlistValue info(ov::PlistValue::Dictionary{{"line", "built"}, {"count", 3}});
    std::thread poster([&] {
        center.post("com.orvanegroup.cratewright.BuildLogDidChange", &object, info);
        EXPECT_TRUE(received.has_value()); // delivered before post() returned
        EXPECT_EQ(callingThread, std::this_thread::get_id());
    });
    // After the join the values written on the other thread can be read here without a lock.
    poster.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->name, "com.orvanegroup.cratewright.BuildLogDidChange");
    EXPECT_EQ(received->object, &object);
    EXPECT_EQ(received->userInfo, info);
}

TEST(NotificationCenter, TokenEndsTheObservationWhenDestroyedOrReset) {
    ov::NotificationCenter center;
    int calls = 0;
    auto count = [&](const ov::Notification&) { ++calls; };
    {
        // The token lives only to the end of this block, so the first post is counted and the one
        // after the block is not.
        auto scoped = center.addObserver("N", nullptr, std::nullopt, count);
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(calls, 1);

    auto token = center.addObserver("N", nullptr, std::nullopt, count);
    ov::ObservationToken moved = std::move(token); // moving keeps the one observation
    center.post("N");
    EXPECT_EQ(calls, 2);
    // Ends the observation through the token that received it; the count of 2 above shows that the
    // move neither ended nor doubled it.
    moved.reset();
    EXPECT_FALSE(moved.isActive());
    center.post("N");
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, ObserversChangedDuringAPostFollowTheSnapshotMinusRemovals) {
    ov::NotificationCenter center;
    std::string calls;
    // Declared before the observers because the first callback refers to both. The center above
    // them is destroyed last, after every token.
    ov::ObservationToken second, added;
    auto first = center.addObserver("N", nullptr, std::nullopt, [&](const ov::Notification&) {
        calls += "1";
        second.reset(); // removed before its turn: skipped
        added = center.addObserver("N", nullptr, std::nullopt,
                                   [&](const ov::Notification&) { calls += "+"; });
    });
    second = center.addObserver("N", nullptr, std::nullopt,
                                [&](const ov::Notification&) { calls += "2"; });
    // The post starts with a snapshot of observers 1 and 2. The first callback removes 2 before
    // its turn and adds one that is not in the snapshot, so only "1" is recorded.
    center.post("N");
    EXPECT_EQ(calls, "1");
}

TEST(NotificationCenter, CallbackMayEndItsOwnObservation) {
    ov::NotificationCenter center;
    int calls = 0;
    // Has to exist before addObserver is called, since the callback captures it by reference and
    // resets it.
    ov::ObservationToken token;
    token = center.addObserver("N", nullptr, std::nullopt, [&](const ov::Notification&) {
        ++calls;
        // Resetting waits for a running callback only from another thread. Waiting here would mean
        // the callback waits for itself and never returns.
        token.reset();
    });
    center.post("N");
    center.post("N");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, QueuedObserversRunOnTheirQueueUnlessEndedFirst) {
    ov::NotificationCenter center;
    ov::SerialQueue queue("test.notify");
    std::vector<int> serialValues;
    bool onQueue = true;
    auto serial = center.addObserver("N", nullptr, queue, [&](const ov::Notification& n) {
        onQueue = onQueue && queue.isCurrent();
        const ov::PlistValue* i = n.userInfo.find("i");
        // The value -1 marks a post without a number, such as the last one in this test, so the
        // callback never reads through a null pointer.
        serialValues.push_back(i ? static_cast<int>(i->asInteger()) : -1);
    });
    int mainCalls = 0;
    auto onMain =
        center.addObserver("N", nullptr, ov::ObserverQueue::main(), [&](const ov::Notification&) {
            EXPECT_TRUE(ov::MainQueue::isMainThread());
            ++mainCalls;
        });
    for (int i = 0; i < 5; ++i)
        center.post("N", nullptr, ov::PlistValue::Dictionary{{"i", i}});
    // The queue runs its work in order, so this empty task finishes only after the five deliveries
    // queued before it. The lists can then be read without a lock.
    queue.sync([] {});
    EXPECT_EQ(serialValues, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(mainCalls, 0); // waiting for the main queue to run
    // The test itself runs on the main thread, so its five deliveries have stayed queued until
    // this call.
    ov::MainQueue::runFor(0ms);
    EXPECT_EQ(mainCalls, 5);

    center.post("N");
    // Whether the observation is still active is checked when a delivery starts, not only when it
    // is queued, so the count stays at 5.
    onMain.reset(); // its delivery is queued but not started: dropped
    ov::MainQueue::runFor(0ms);
    EXPECT_EQ(mainCalls, 5);
}

TEST(NotificationCenter, EndingFromAnotherThreadWaitsForARunningCallback) {
    ov::NotificationCenter center;
    std::atomic<bool> started{false}, finished{false};
    auto token = center.addObserver("N", nullptr, std::nullopt, [&](const ov::Notification&) {
        started = true;
        // Keeps the callback busy long enough for the reset below to arrive while it is still
        // running.
        std::this_thread::sleep_for(30ms);
        finished = true;
    });
    std::thread poster([&] { center.post("N"); });
    // Without this wait the reset could come before the post, the callback would never run, and
    // finished would stay false.
    EXPECT_TRUE(cw::testing::pollUntil([&] { return started.load(); }));
    // Returns only once the callback on the other thread is done. An owner can therefore reset its
    // token and then destroy what the callback uses.
    token.reset();
    EXPECT_TRUE(finished);
    poster.join();
}

} // namespace
