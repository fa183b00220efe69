// A pool of reusable objects: pop() takes the most recently returned one, makes a new one when
// none is free and the limit allows, and otherwise waits until one is pushed back.
//
// Guarantees:
//  1. pop() always returns an element; it blocks without a time-out until one is available.
//  2. The element pushed most recently is taken first.
//  3. numberOfElements() counts every element made or given to addNewElements(); it never falls,
//     and a new element is made only while it is below maximumElements() (0: no limit).
//  4. At destruction the cleanup handler is called for each element still in the pool, in the
//     order they were added; elements taken and not pushed back are not cleaned up.
// Thread rules: any thread. The new-element handler runs inside the pool's lock and must not use
// the same pool.
#pragma once

#include "foundation/queue_lock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <semaphore>
#include <vector>

namespace ov {

template <class T> class Pool {
public:
    using NewElementHandler = std::function<std::optional<T>()>;
    using CleanupElementHandler = std::function<void(T&)>;

    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    ~Pool() {
        const CleanupElementHandler cleanup = cleanupElementHandler();
        if (cleanup) {
            for (T& element : m_unusedElements)
                cleanup(element);
        }
    }

    [[nodiscard]] NewElementHandler newElementHandler() {
        return m_lock.getting([&] { return m_newElementHandler; });
    }
    void setNewElementHandler(NewElementHandler handler) {
        m_lock.around([&] { m_newElementHandler = std::move(handler); });
    }

    [[nodiscard]] CleanupElementHandler cleanupElementHandler() {
        return m_lock.getting([&] { return m_cleanupElementHandler; });
    }
    void setCleanupElementHandler(CleanupElementHandler handler) {
        m_lock.around([&] { m_cleanupElementHandler = std::move(handler); });
    }

    [[nodiscard]] std::int64_t maximumElements() {
        return m_lock.getting([&] { return m_maximumElements; });
    }
    void setMaximumElements(std::int64_t maximum) {
        m_lock.around([&] { m_maximumElements = maximum; });
    }

    [[nodiscard]] std::int64_t numberOfElements() {
        return m_lock.getting([&] { return m_numberOfElements; });
    }

    // Seeds the pool: the elements become available and count as made.
    void addNewElements(std::vector<T> elements) {
        const auto added = static_cast<std::ptrdiff_t>(elements.size());
        m_lock.around([&] {
            for (T& element : elements)
                m_unusedElements.push_back(std::move(element));
            m_numberOfElements += added;
        });
        if (added > 0)
            m_objIsAvailable.release(added);
    }

    // Returns an element; its origin and the limit are not examined.
    void push(T element) {
        m_lock.around([&] { m_unusedElements.push_back(std::move(element)); });
        m_objIsAvailable.release();
    }

    // Blocks until an element is available.
    [[nodiscard]] T pop() {
        for (;;) {
            std::optional<T> element = m_lock.getting([&] { return takeOneNoLock(); });
            if (element)
                return std::move(*element);
            // Every push signals, also when nobody waits, so a wake-up may find nothing: retry.
            m_objIsAvailable.acquire();
        }
    }

private:
    std::optional<T> takeOneNoLock() {
        if (!m_unusedElements.empty()) {
            std::optional<T> element(std::move(m_unusedElements.back()));
            m_unusedElements.pop_back();
            return element;
        }
        if (m_newElementHandler &&
            (m_maximumElements == 0 || m_numberOfElements < m_maximumElements)) {
            std::optional<T> made = m_newElementHandler();
            if (made)
                ++m_numberOfElements;
            return made;
        }
        return std::nullopt;
    }

    NewElementHandler m_newElementHandler;
    CleanupElementHandler m_cleanupElementHandler;
    std::int64_t m_maximumElements = 0;
    std::int64_t m_numberOfElements = 0;
    std::vector<T> m_unusedElements;
    std::counting_semaphore<> m_objIsAvailable{0};
    // Last, so it is destroyed first, while the fields its queue may touch still exist.
    QueueLock m_lock;
};

} // namespace ov
