#include "foundation/delayed_action.h"

#include "foundation/main_queue.h"
#include "foundation/queue_lock.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace ov {

struct DelayedAction::State {
    QueueLock lock;
    Block block;
    std::optional<ObserverQueue> queue;

    // Under `lock`: submits the block when it is still pending.
    bool submit() {
        return lock.getting([&] {
            if (!block)
                return false;
            queue->async(std::move(block));
            block = nullptr;
            return true;
        });
    }
};

DelayedAction::DelayedAction(double delay, ObserverQueue queue, Block block)
    : m_state(std::make_shared<State>()) {
    m_state->block = std::move(block);
    m_state->queue = queue;
    const auto nanoseconds = std::chrono::nanoseconds(static_cast<std::int64_t>(delay * 1e9));
    // The deadline task keeps the state alive until it has run.
    MainQueue::postAfter(nanoseconds.count() > 0 ? nanoseconds : std::chrono::nanoseconds(0),
                         [state = m_state] { state->submit(); });
}

bool DelayedAction::fire() {
    return m_state->submit();
}

void DelayedAction::cancel() {
    m_state->lock.around([&] { m_state->block = nullptr; });
}

} // namespace ov
