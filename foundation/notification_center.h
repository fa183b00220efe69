// A notification center: posts named notifications, with the object concerned and user info, to
// the observers registered for them.
//
// Guarantees:
//  1. An observer without a queue is called synchronously on the posting thread, before post()
//     returns; observers are called in the order they were added.
//  2. An observer with a queue gets the notification as a task on that queue; post() does not wait
//     for it. Tasks for one observer on one queue keep the order of the posts.
//  3. An observer matches a notification when it asked for that name (or for every name, with an
//     empty name) and for that object (or for any object, with nullptr). Objects are compared by
//     identity only and never dereferenced.
//  4. A post goes to the observers registered when it began; one removed before its turn is
//     skipped, and one added during the post does not get it.
//  5. Once an ObservationToken is destroyed or reset, its callback is not started again (queued
//     deliveries not yet started are dropped). When that happens on another thread while the
//     callback runs, the destruction waits for the callback to finish; a callback may end its
//     own observation.
//
// Thread rules: any thread may post, add observers and destroy tokens, concurrently. Callbacks
// must not throw: an exception escaping one ends the process. A callback must not wait for a
// thread that is destroying its token.
#pragma once

#include "foundation/plist_value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

class SerialQueue;

struct Notification {
    std::string name;
    const void* object = nullptr; // identity only
    PlistValue userInfo;          // a dictionary, or null when the poster gave none
};

// Where an observer's callback runs: the main queue, or a serial queue that outlives the
// observation.
class ObserverQueue {
public:
    static ObserverQueue main();
    ObserverQueue(SerialQueue& queue) : m_serialQueue(&queue) {}

    void async(std::function<void()> task) const;

private:
    ObserverQueue() = default;
    SerialQueue* m_serialQueue = nullptr; // null: the main queue
};

// Ends its observation when destroyed or reset.
class [[nodiscard]] ObservationToken {
public:
    ObservationToken() = default;
    ~ObservationToken();
    ObservationToken(ObservationToken&& other) noexcept;
    ObservationToken& operator=(ObservationToken&& other) noexcept;
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;

    void reset();
    [[nodiscard]] bool isActive() const { return m_observer != nullptr; }

    struct Observer;
    struct Registry;

private:
    friend class NotificationCenter;
    ObservationToken(std::weak_ptr<Registry> registry, std::shared_ptr<Observer> observer);

    std::weak_ptr<Registry> m_registry;
    std::shared_ptr<Observer> m_observer;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center through which the system's notifications go.
    static NotificationCenter& defaultCenter();

    void post(std::string_view name, const void* object = nullptr, PlistValue userInfo = {});

    ObservationToken addObserver(std::string_view name, const void* object,
                                 std::optional<ObserverQueue> queue, Callback callback);

private:
    std::shared_ptr<ObservationToken::Registry> m_registry;
};

} // namespace ov
