// Mutual exclusion handed an operation: `around(op)` runs op while the lock is held, `getting(op)`
// does the same and returns op's result (an optional result comes back as it is).
//
// Guarantees, for every lock of the `Lock` concept:
//  1. The operation runs once, while the lock is held; the lock is released whether it returns or
//     throws, before its value or exception reaches the caller, which gets the exception unchanged.
//  2. Only RecursiveLock may be entered again by the thread that holds it (from inside its own
//     operation); entering any other lock again from inside its operation deadlocks.
// Thread rules: any thread. A lock must be free when it is destroyed.
//
// QueueLock, the lock that runs its operations on a serial queue of its own, is in queue_lock.h.
#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <type_traits>

namespace ov {

template <class L>
concept Lock = requires(L& lock) {
    lock.around([] {});
    {
        lock.getting([] { return 1; })
        } -> std::same_as<int>;
};

namespace lock_detail {

template <class Mutex, class Operation>
std::invoke_result_t<Operation&> runHolding(Mutex& mutex, Operation& operation) {
    std::lock_guard guard(mutex);
    return operation();
}

// The three lock operations over one mutex that `Owner::mutex()` gives.
template <class Owner> class MutexLockOperations {
public:
    template <class Operation> void around(Operation&& operation) {
        runHolding(static_cast<Owner*>(this)->mutex(), operation);
    }
    template <class Operation> std::invoke_result_t<Operation&> getting(Operation&& operation) {
        return runHolding(static_cast<Owner*>(this)->mutex(), operation);
    }
};

} // namespace lock_detail

// A lock that the thread holding it may take again.
class RecursiveLock : public lock_detail::MutexLockOperations<RecursiveLock> {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;
    std::recursive_mutex& mutex() { return m_lock; }

private:
    std::recursive_mutex m_lock;
};

// A plain, non-recursive lock.
class BasicLock : public lock_detail::MutexLockOperations<BasicLock> {
public:
    BasicLock() = default;
    BasicLock(const BasicLock&) = delete;
    BasicLock& operator=(const BasicLock&) = delete;
    std::mutex& mutex() { return m_lock; }

private:
    std::mutex m_lock;
};

// A non-recursive lock kept inside the object itself.
class UnfairLockOld : public lock_detail::MutexLockOperations<UnfairLockOld> {
public:
    UnfairLockOld() = default;
    UnfairLockOld(const UnfairLockOld&) = delete;
    UnfairLockOld& operator=(const UnfairLockOld&) = delete;
    std::mutex& mutex() { return m_lock; }

private:
    std::mutex m_lock;
};

// A non-recursive lock in a separately allocated block, so the lock's address stays fixed
// whatever happens to the object that holds it.
class UnfairLock : public lock_detail::MutexLockOperations<UnfairLock> {
public:
    UnfairLock() : m_lock(std::make_unique<std::mutex>()) {}
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;
    std::mutex& mutex() { return *m_lock; }

private:
    std::unique_ptr<std::mutex> m_lock;
};

static_assert(Lock<RecursiveLock> && Lock<BasicLock> && Lock<UnfairLockOld> && Lock<UnfairLock>);

} // namespace ov
