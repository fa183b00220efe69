// Runs one block once on a queue after a delay, unless it is cancelled first; it can be fired
// early.
//
// Guarantees:
//  1. The block is submitted at most once, always asynchronously to the queue (never on the
//     caller's thread): by the deadline task on the main queue, or by fire().
//  2. Exactly one of the deadline task, fire() and cancel() wins; after that fire() answers false.
//  3. A negative delay schedules the deadline task as soon as possible.
// Thread rules: fire() and cancel() from any thread; the deadline needs the main queue to run.
// The queue (the main queue or a serial queue) must outlive the action's deadline.
#pragma once

#include "foundation/notification_center.h"

#include <functional>
#include <memory>

namespace ov {

class DelayedAction {
public:
    using Block = std::function<void()>;

    DelayedAction(double delay, ObserverQueue queue, Block block);
    DelayedAction(const DelayedAction&) = delete;
    DelayedAction& operator=(const DelayedAction&) = delete;

    // True when the block was still pending and has now been submitted.
    bool fire();
    // Drops the pending block; the action can then never run.
    void cancel();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ov
