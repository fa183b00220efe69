// A lock that runs each operation synchronously on a serial queue of its own, so guarded work
// runs one operation at a time in the order the calls reached the queue.
//
// Guarantees: those of lock.h — the operation runs once; its value or exception reaches the
// caller unchanged; the lock is free again afterwards.
// Thread rules: any thread, except from inside one of its own operations (that would wait for
// itself). Blocks while the operation runs.
#pragma once

#include "foundation/serial_queue.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ov {

class QueueLock {
public:
    QueueLock() : m_queue(std::make_unique<SerialQueue>("")) {}
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

    template <class Operation> void around(Operation&& operation) {
        m_queue->sync([&] { operation(); });
    }

    template <class Operation> std::invoke_result_t<Operation&> getting(Operation&& operation) {
        using Result = std::invoke_result_t<Operation&>;
        if constexpr (std::is_void_v<Result>) {
            around(operation);
        } else {
            std::optional<Result> result;
            m_queue->sync([&] { result.emplace(operation()); });
            return std::move(*result);
        }
    }

private:
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace ov
