// One value whose every access is serialised by a lock of its own.
//
// Guarantees:
//  1. value() and setValue() are each indivisible.
//  2. changing() and modify() are indivisible read-modify-writes: no update of another thread can
//     fall between their read and their write, so concurrent increments are never lost.
// Thread rules: any thread. The transform of changing() and modify() runs while the lock is held
// and must not use the same holder (the lock is not recursive).
#pragma once

#include "foundation/lock.h"

#include <utility>

namespace ov {

template <class T> class SimpleThreadSafeValue {
public:
    explicit SimpleThreadSafeValue(T value) : m_value(std::move(value)) {}
    SimpleThreadSafeValue(const SimpleThreadSafeValue&) = delete;
    SimpleThreadSafeValue& operator=(const SimpleThreadSafeValue&) = delete;

    // A copy of the held value.
    [[nodiscard]] T value() const {
        return m_lock.getting([&] { return m_value; });
    }

    // Replaces the held value; the previous one is destroyed after the lock is released.
    void setValue(T value) {
        m_lock.around([&] { std::swap(m_value, value); });
    }

    // Stores transform(copy of the value) under one hold of the lock.
    template <class Transform> void changing(Transform&& transform) {
        m_lock.around([&] { m_value = transform(T(m_value)); });
    }

    // Changes the value in place (`modify([](int& v) { ++v; })`) under one hold of the lock.
    template <class Change> void modify(Change&& change) {
        m_lock.around([&] { change(m_value); });
    }

private:
    mutable BasicLock m_lock;
    T m_value;
};

} // namespace ov
