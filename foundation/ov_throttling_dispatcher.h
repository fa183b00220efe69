// Turns a stream of submitted blocks into runs on an execution queue that stand at least a given
// number of seconds apart; of the blocks that arrive while it waits, only the latest runs.
//
// Guarantees:
//  1. betweenStarts: a block dispatched while idle is submitted at once; blocks dispatched during
//     the following interval replace one another and the latest is submitted when the interval
//     ends, starting a new one. Submissions are at least `seconds` apart, however long blocks run.
//  2. betweenExecution: runs never overlap, and from the end of one run to the submission of the
//     next at least `seconds` pass; the latest block dispatched during a run or the wait after it
//     runs when the wait ends.
//  3. An interval or wait that ends with nothing pending makes the dispatcher idle again.
//  4. Any other mode value is accepted and every block is dropped.
//  5. After destruction no pending block is submitted. A block already submitted still runs.
// Thread rules: dispatch() from any thread (it blocks only for bookkeeping on the dispatcher's own
// serial queue). The execution queue (the main queue or a serial queue) must outlive the
// dispatcher and every block submitted to it.
// Precondition: seconds > 0 (checked; the process ends otherwise).
#pragma once

#include "foundation/notification_center.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ov {

enum OVThrottlingMode : std::uint64_t {
    betweenStarts = 0,
    betweenExecution = 1,
};

class OVThrottlingDispatcher {
public:
    using Block = std::function<void()>;

    OVThrottlingDispatcher(ObserverQueue queue, double seconds,
                           std::uint64_t mode = OVThrottlingMode::betweenStarts);
    ~OVThrottlingDispatcher();
    OVThrottlingDispatcher(const OVThrottlingDispatcher&) = delete;
    OVThrottlingDispatcher& operator=(const OVThrottlingDispatcher&) = delete;

    void dispatch(Block block);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ov
