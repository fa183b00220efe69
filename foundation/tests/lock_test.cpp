/*
 * Runs the same checks over five lock types and then checks two holders that guard a single value.
 * A lock is used only through around, which runs an operation while holding it, and getting, which
 * also hands back the result. The checks cover release after an exception, exclusion between
 * threads and, for the recursive lock alone, entry by the thread that already holds it. The
 * holders must not lose concurrent changes.
 */
#include "foundation/atomic.h"
#include "foundation/lock.h"
#include "foundation/queue_lock.h"
#include "foundation/simple_thread_safe_value.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fixture is empty and only carries the type: each TYPED_TEST is built once per entry in
// LockTypes and sees that entry as TypeParam.
template <class L> class LockTest : public ::testing::Test {};
using LockTypes = ::testing::Types<ov::RecursiveLock, ov::BasicLock, ov::UnfairLockOld,
                                   ov::UnfairLock, ov::QueueLock>;
TYPED_TEST_SUITE(LockTest, LockTypes);

TYPED_TEST(LockTest, ThrowingOperationReachesCallerAndFreesTheLock) {
    TypeParam lock;
    EXPECT_THROW(lock.around([] { throw std::runtime_error("inside"); }), std::runtime_error);
    EXPECT_THROW((void)lock.getting([]() -> int { throw std::logic_error("value"); }),
                 std::logic_error);
    // Another thread can take the lock at once.
    auto other = std::async(std::launch::async, [&] { return lock.getting([] { return 7; }); });
    // The launch policy above forces a second thread. A deferred call would run on this one, where
    // a recursive lock still held could simply be entered again and the check would prove nothing.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), 7);
}

TYPED_TEST(LockTest, GettingReturnsTheOperationsValueOrNull) {
    TypeParam lock;
    EXPECT_EQ(lock.getting([] { return std::string("value"); }), "value");
    EXPECT_EQ(lock.getting([]() -> std::optional<int> { return std::nullopt; }), std::nullopt);
    EXPECT_EQ(lock.getting([]() -> std::optional<int> { return 3; }), 3);
}

TYPED_TEST(LockTest, SerialisesThreads) {
    TypeParam lock;
    int counter = 0; // deliberately not atomic: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                lock.around([&] { ++counter; });
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 2000 increments. Two overlapping increments would write the same number and
    // leave the sum short.
    EXPECT_EQ(counter, 8000);
}

TEST(RecursiveLock, SameThreadMayEnterAgain) {
    ov::RecursiveLock lock;
    // The inner call starts while the outer one still holds the lock, so a lock without re-entry
    // would block here. That is why this check is not in the typed set.
    int depth = lock.getting([&] { return lock.getting([&] { return 2; }); });
    EXPECT_EQ(depth, 2);
}

TEST(SimpleThreadSafeValue, ConcurrentChangesAreNeverLost) {
    ov::SimpleThreadSafeValue<int> value(0);
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            value.changing([](int v) { return v + 1; });
            value.modify([](int& v) { ++v; });
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // 2 threads times 1000 rounds times 2 increments. Using both ways of changing the value shows
    // that they also exclude each other.
    EXPECT_EQ(value.value(), 4000);
    value.setValue(-1);
    EXPECT_EQ(value.value(), -1);
}

TEST(Atomic, CopyKeepsTheValueItWasMadeWith) {
    ov::Atomic<std::string> atomic(std::string("old"));
    // The copy has a value of its own: later writes to the source do not reach it until it is
    // assigned again.
    ov::Atomic<std::string> copy = atomic;
    atomic.setWrappedValue("new");
    EXPECT_EQ(atomic.wrappedValue(), "new");
    EXPECT_EQ(copy.wrappedValue(), "old");
    copy = atomic;
    EXPECT_EQ(copy.wrappedValue(), "new");
}

TEST(Atomic, ConcurrentInPlaceChangesAreNeverLost) {
    ov::Atomic<long> atomic(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                atomic.modify([](long& v) { v += 1; });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(atomic.wrappedValue(), 4000);
}

} // namespace
