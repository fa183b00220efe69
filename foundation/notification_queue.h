// A queue of notifications posted later from the main queue, with coalescing of alike ones.
//
// Guarantees:
//  1. `now` posts at once (on the calling thread); `asap` and `whenIdle` post from a task on the
//     main queue, asap ones first, each group in the order enqueued.
//  2. With a coalescing mask, notifications still queued that match the new one (same name,
//     same sender, or both, as the mask says) are dropped before it is queued, so alike
//     notifications enqueued before the main queue runs are delivered once, with the latest
//     user info.
// Thread rules: any thread may enqueue; queued notifications are posted on the main thread
// through the default notification center.
#pragma once

#include "foundation/notification_center.h"

#include <mutex>
#include <vector>

namespace ov {

enum class PostingStyle { whenIdle = 1, asap = 2, now = 3 };

enum NotificationCoalescing : unsigned {
    noCoalescing = 0,
    coalescingOnName = 1,
    coalescingOnSender = 2,
};

class NotificationQueue {
public:
    NotificationQueue() = default;
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // The process-wide queue that posts to NotificationCenter::defaultCenter().
    static NotificationQueue& defaultQueue();

    void enqueue(Notification notification, PostingStyle style, unsigned coalesceMask);

private:
    void flush();

    std::mutex m_mutex;
    std::vector<Notification> m_asap;
    std::vector<Notification> m_idle;
    bool m_flushScheduled = false;
};

} // namespace ov
