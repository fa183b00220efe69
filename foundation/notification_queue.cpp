/*
 * Collects notifications in two lists under one mutex and empties both from a single task on the
 * main queue. enqueue() first drops queued entries that match the new one, then appends it and
 * schedules flush() unless one is already pending. flush() takes over both lists and posts their
 * contents. Posting happens outside the mutex, so observers may enqueue again.
 */
#include "foundation/notification_queue.h"

#include "foundation/main_queue.h"

#include <algorithm>

namespace ov {

NotificationQueue& NotificationQueue::defaultQueue() {
    // Never destroyed: a flush task may still be queued when static objects are torn down.
    static NotificationQueue* const queue = new NotificationQueue;
    return *queue;
}

void NotificationQueue::enqueue(Notification notification, PostingStyle style,
                                unsigned coalesceMask) {
    bool scheduleFlush = false;
    {
        std::lock_guard guard(m_mutex);
        if (coalesceMask != noCoalescing) {
            auto alike = [&](const Notification& queued) {
                return ((coalesceMask & coalescingOnName) == 0 ||
                        queued.name == notification.name) &&
                       ((coalesceMask & coalescingOnSender) == 0 ||
                        queued.object == notification.object);
            };
            // Both lists are searched whatever the new style: an `asap` entry replaces a matching
            // idle one, and `now` also drops matches still waiting.
            std::erase_if(m_asap, alike);
            std::erase_if(m_idle, alike);
        }
        if (style == PostingStyle::now) {
            // Posted below, outside the lock.
        } else {
            (style == PostingStyle::asap ? m_asap : m_idle).push_back(notification);
            scheduleFlush = !m_flushScheduled;
            m_flushScheduled = true;
        }
    }
    if (style == PostingStyle::now)
        NotificationCenter::defaultCenter().post(notification.name, notification.object,
                                                 notification.userInfo);
    if (scheduleFlush)
        MainQueue::post([this] { flush(); });
}

void NotificationQueue::flush() {
    std::vector<Notification> due;
    {
        std::lock_guard guard(m_mutex);
        due = std::move(m_asap);
        due.insert(due.end(), std::make_move_iterator(m_idle.begin()),
                   std::make_move_iterator(m_idle.end()));
        m_asap.clear();
        m_idle.clear();
        // Cleared under the same lock that empties the lists, so an enqueue made by an observer
        // during the posts below schedules a new flush.
        m_flushScheduled = false;
    }
    for (const Notification& notification : due)
        NotificationCenter::defaultCenter().post(notification.name, notification.object,
                                                 notification.userInfo);
}

} // namespace ov
