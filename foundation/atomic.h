// A value type whose held value is read and written one access at a time, for use as the storage
// of another type's member.
//
// Guarantees:
//  1. wrappedValue() and setWrappedValue() are each indivisible.
//  2. modify() is one indivisible read-modify-write: concurrent increments are never lost.
//  3. A copy holds its own copy of the value (taken indivisibly) and shares the original's lock.
// Thread rules: any thread may use one Atomic; copying or assigning the Atomic object itself (not
// its value) is not synchronised, like any other value. The change given to modify() must not use
// the same Atomic.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace ov {

template <class T> class Atomic {
public:
    explicit Atomic(T wrappedValue)
        : m_lock(std::make_shared<std::mutex>()), m_value(std::move(wrappedValue)) {}

    Atomic(const Atomic& other) : m_lock(other.m_lock), m_value(other.wrappedValue()) {}
    Atomic& operator=(const Atomic& other) {
        if (this != &other) {
            T copy = other.wrappedValue();
            m_lock = other.m_lock;
            std::lock_guard guard(*m_lock);
            m_value = std::move(copy);
        }
        return *this;
    }

    [[nodiscard]] T wrappedValue() const {
        std::lock_guard guard(*m_lock);
        return m_value;
    }

    void setWrappedValue(T value) {
        std::lock_guard guard(*m_lock);
        m_value = std::move(value);
    }

    // Changes the value in place (`modify([](int& v) { ++v; })`) as one indivisible step.
    template <class Change> void modify(Change&& change) {
        std::lock_guard guard(*m_lock);
        change(m_value);
    }

private:
    std::shared_ptr<std::mutex> m_lock;
    T m_value;
};

} // namespace ov
