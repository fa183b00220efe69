#include "foundation/ov_throttling_dispatcher.h"

#include "foundation/serial_queue.h"

#include <cassert>
#include <chrono>
#include <exception>
#include <optional>

namespace ov {

// All bookkeeping runs on `throttlingQueue`; the one-shot timer is a delayed task on that same
// queue. At most one timer task is armed at any time, since it is armed only when the dispatcher
// becomes active and again from the event that ends the previous wait.
struct OVThrottlingDispatcher::State : std::enable_shared_from_this<State> {
    std::optional<ObserverQueue> executionQueue;
    double throttleSeconds = 0;
    std::uint64_t mode = 0;
    std::shared_ptr<Block> blockToFire;
    bool timerIsActive = false;
    // Last member: destroyed first, while the fields its tasks use still exist.
    std::unique_ptr<SerialQueue> throttlingQueue;

    // On the throttling queue.
    void arm(double seconds) {
        const auto delay = std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
        throttlingQueue->asyncAfter(delay, [this] {
            if (mode == OVThrottlingMode::betweenStarts)
                betweenStartsTimerFired();
            else if (mode == OVThrottlingMode::betweenExecution)
                betweenExecutionTimerFired();
        });
    }

    void betweenStartsDispatch(Block block) {
        throttlingQueue->sync([&] {
            blockToFire = std::make_shared<Block>(std::move(block));
            if (!timerIsActive) {
                timerIsActive = true;
                arm(0);
            }
        });
    }

    void betweenStartsTimerFired() {
        if (!blockToFire) {
            timerIsActive = false;
            return;
        }
        std::shared_ptr<Block> block = std::move(blockToFire);
        blockToFire.reset();
        executionQueue->async([block] { (*block)(); });
        timerIsActive = true;
        arm(throttleSeconds);
    }

    void betweenExecutionDispatch(Block block) {
        throttlingQueue->sync([&] {
            const bool idle = !blockToFire && !timerIsActive;
            blockToFire = std::make_shared<Block>(std::move(block));
            if (idle) {
                timerIsActive = true;
                arm(0);
            }
        });
    }

    void betweenExecutionTimerFired() {
        timerIsActive = false;
        std::shared_ptr<Block> block = blockToFire;
        if (!block)
            return;
        // The dispatcher may be gone by the time the run ends; then nothing is left to arm.
        std::weak_ptr<State> weakSelf = weak_from_this();
        executionQueue->async([weakSelf, block] {
            (*block)();
            if (auto self = weakSelf.lock())
                self->betweenExecutionFinished(block);
        });
    }

    void betweenExecutionFinished(const std::shared_ptr<Block>& ran) {
        throttlingQueue->sync([&] {
            if (blockToFire == ran)
                blockToFire.reset();
            timerIsActive = true;
            arm(throttleSeconds);
        });
    }
};

OVThrottlingDispatcher::OVThrottlingDispatcher(ObserverQueue queue, double seconds,
                                               std::uint64_t mode) {
    assert(seconds > 0.0 && "seconds > 0.0");
    if (!(seconds > 0.0))
        std::terminate();
    m_state = std::make_shared<State>();
    m_state->executionQueue = queue;
    m_state->throttleSeconds = seconds;
    m_state->mode = mode;
    m_state->throttlingQueue = std::make_unique<SerialQueue>("");
}

OVThrottlingDispatcher::~OVThrottlingDispatcher() {
    // Lets bookkeeping in progress finish, disarms the timer (its event then finds no mode) and
    // drops the pending block without running it.
    m_state->throttlingQueue->sync([this] {
        m_state->blockToFire.reset();
        m_state->mode = ~std::uint64_t{0};
    });
}

void OVThrottlingDispatcher::dispatch(Block block) {
    switch (m_state->mode) {
    case OVThrottlingMode::betweenStarts:
        m_state->betweenStartsDispatch(std::move(block));
        break;
    case OVThrottlingMode::betweenExecution:
        m_state->betweenExecutionDispatch(std::move(block));
        break;
    default:
        break;
    }
}

} // namespace ov
