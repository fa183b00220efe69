// A fixed-capacity first-in-first-out buffer: appending to a full buffer drops the oldest element.
// Its owner can be told about every element before it enters or leaves.
//
// Guarantees:
//  1. Positions are logical: 0 is the oldest element, count() - 1 the newest; when the oldest
//     leaves, every other position drops by one.
//  2. Every operation runs under the buffer's recursive lock; compound operations (popElement,
//     popAllElements, removeAll, enumerate, first, last) hold it for their whole run and see and
//     leave a consistent buffer.
//  3. When a full buffer takes a new element, the removal of the oldest is told before the
//     addition of the new one; removals are told oldest first, each before the element leaves.
// Thread rules: any thread. The handlers run on the thread that changes the buffer, while it holds
// the lock; the handler fields themselves are not guarded, so set them before sharing the buffer.
// Preconditions (checked by assertions): capacity at least 1; positions within the buffer.
#pragma once

#include "foundation/lock.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ov {

template <class T> class RingBuffer {
public:
    using Handler = std::function<void(const T&)>;

    explicit RingBuffer(std::int64_t capacity)
        : m_elements(static_cast<size_t>(capacity > 0 ? capacity : 1)),
          m_capacity(capacity > 0 ? capacity : 1) {
        assert(capacity >= 1);
    }
    virtual ~RingBuffer() = default;
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    Handler willRemoveElementHandler;
    Handler willAddElementHandler;

    [[nodiscard]] std::int64_t capacity() const { return m_capacity; }

    [[nodiscard]] std::int64_t count() const {
        return m_lock.getting([&] { return countNoLock(); });
    }

    void append(T element) {
        m_lock.around([&] {
            const std::int64_t slot = m_indexToPlaceNextElement;
            if (m_elements[slot].has_value())
                removeOldestNoLock();
            if (m_indexOfFirstElement < 0)
                m_indexOfFirstElement = slot;
            willAddElement(element);
            m_elements[slot] = std::move(element);
            m_indexOfLastElement = slot;
            m_indexToPlaceNextElement = (slot + 1) % m_capacity;
        });
    }

    [[nodiscard]] T elementAtIndex(std::int64_t position) const {
        return m_lock.getting([&] { return elementAtIndexNoLock(position); });
    }
    [[nodiscard]] T operator[](std::int64_t position) const { return elementAtIndex(position); }

    [[nodiscard]] std::optional<T> first() const {
        return m_lock.getting([&]() -> std::optional<T> {
            if (count() == 0)
                return std::nullopt;
            return elementAtIndexNoLock(0);
        });
    }

    [[nodiscard]] std::optional<T> last() const {
        return m_lock.getting([&]() -> std::optional<T> {
            const std::int64_t n = count();
            if (n == 0)
                return std::nullopt;
            return elementAtIndexNoLock(n - 1);
        });
    }

    // Calls visit(element, position, stop) from the oldest to the newest until visit sets stop.
    template <class Visit> void enumerate(Visit&& visit) const {
        m_lock.around([&] {
            bool stop = false;
            const std::int64_t n = countNoLock();
            for (std::int64_t position = 0; position < n && !stop; ++position)
                visit(elementAtIndexNoLock(position), position, stop);
        });
    }

    // The elements from `position` to the newest, oldest first; empty from count() to capacity.
    [[nodiscard]] std::vector<T> elementsStartingAtIndex(std::int64_t position) const {
        return m_lock.getting([&] { return elementsStartingAtIndexNoLock(position); });
    }

    std::optional<T> popElement() {
        return m_lock.getting([&]() -> std::optional<T> {
            if (countNoLock() == 0)
                return std::nullopt;
            T element = elementAtIndexNoLock(0);
            removeOldestNoLock();
            return element;
        });
    }

    // Removes the `n` oldest elements, one at a time, oldest first.
    void removeElementsBeforeIndex(std::int64_t n) {
        m_lock.around([&] {
            assert(n >= 0 && n <= countNoLock());
            for (std::int64_t i = 0; i < n && countNoLock() > 0; ++i)
                removeOldestNoLock();
        });
    }

    std::vector<T> popAllElements() {
        return m_lock.getting([&] {
            std::vector<T> elements = elementsStartingAtIndexNoLock(0);
            for (size_t i = 0; i < elements.size(); ++i)
                removeOldestNoLock();
            return elements;
        });
    }

    void removeAll() {
        m_lock.around([&] {
            for (std::int64_t n = countNoLock(); n > 0; --n)
                removeOldestNoLock();
        });
    }

protected:
    // Tells the remove handler; `position` (always 0 here) is not passed on.
    virtual void willRemoveElement(const T& element, std::int64_t position) {
        (void)position;
        if (willRemoveElementHandler)
            willRemoveElementHandler(element);
    }

    virtual void willAddElement(const T& element) {
        if (willAddElementHandler)
            willAddElementHandler(element);
    }

private:
    std::int64_t countNoLock() const {
        if (m_indexOfFirstElement < 0)
            return 0;
        const std::int64_t span = m_indexOfLastElement - m_indexOfFirstElement;
        return ((span % m_capacity) + m_capacity) % m_capacity + 1;
    }

    T elementAtIndexNoLock(std::int64_t position) const {
        assert(position >= 0 && position < countNoLock());
        return *m_elements[static_cast<size_t>((m_indexOfFirstElement + position) % m_capacity)];
    }

    std::vector<T> elementsStartingAtIndexNoLock(std::int64_t position) const {
        assert(position >= 0 && position <= m_capacity);
        std::vector<T> elements;
        for (std::int64_t p = position, n = countNoLock(); p < n; ++p)
            elements.push_back(elementAtIndexNoLock(p));
        return elements;
    }

    void removeOldestNoLock() {
        const std::int64_t slot = m_indexOfFirstElement;
        willRemoveElement(*m_elements[static_cast<size_t>(slot)], 0);
        m_elements[static_cast<size_t>(slot)].reset();
        if (slot == m_indexOfLastElement) {
            m_indexOfFirstElement = -1;
            m_indexOfLastElement = -1;
            m_indexToPlaceNextElement = 0;
        } else {
            m_indexOfFirstElement = (slot + 1) % m_capacity;
        }
    }

    std::vector<std::optional<T>> m_elements;
    const std::int64_t m_capacity;
    std::int64_t m_indexToPlaceNextElement = 0;
    std::int64_t m_indexOfFirstElement = -1;
    std::int64_t m_indexOfLastElement = -1;
    mutable RecursiveLock m_lock;
};

} // namespace ov
