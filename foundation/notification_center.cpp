/*
 * Delivers a notification in two steps: post() copies the matching observers out of the registry
 * under its mutex, then hands each to deliver(), directly or through its queue. Shared ownership
 * lets an observer outlast its registration, and its `active` flag decides whether a callback
 * still starts. Ending an observation goes the other way: reset() unlists the observer, then
 * deactivate() clears the flag and waits. The registry mutex and an observer's mutex are never
 * held together, and neither is held across a callback.
 */
#include "foundation/notification_center.h"

#include "foundation/main_queue.h"
#include "foundation/serial_queue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ov {

// The first four fields are set before the observer is listed and not changed later, so they are
// read without the mutex.
struct ObservationToken::Observer {
    std::string name;
    const void* object;
    std::optional<ObserverQueue> queue;
    NotificationCenter::Callback callback;

    std::mutex mutex;
    std::condition_variable finished;
    bool active = true;                     // guarded by `mutex`
    std::vector<std::thread::id> runningOn; // one entry per callback in progress
};

struct ObservationToken::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
};

namespace {

using Observer = ObservationToken::Observer;

void deliver(Observer& observer, const Notification& notification) noexcept {
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard lock(observer.mutex);
        // Checking the flag and recording the thread under one lock leaves deactivate() two cases:
        // it sees this callback running, or the callback never starts.
        if (!observer.active)
            return;
        observer.runningOn.push_back(self);
    }
    observer.callback(notification);
    std::lock_guard lock(observer.mutex);
    // Removes a single entry: a callback whose own post reaches this observer again has two
    // entries for this thread, and the outer one must stay.
    observer.runningOn.erase(std::find(observer.runningOn.begin(), observer.runningOn.end(), self));
    observer.finished.notify_all();
}

// Waits for callbacks in progress on other threads; those on this thread (the callback ending its
// own observation) cannot finish first and are not waited for.
void deactivate(Observer& observer) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(observer.mutex);
    observer.active = false;
    observer.finished.wait(lock, [&] {
        return std::all_of(observer.runningOn.begin(), observer.runningOn.end(),
                           [&](std::thread::id id) { return id == self; });
    });
}

} // namespace

ObserverQueue ObserverQueue::main() {
    return ObserverQueue();
}

void ObserverQueue::async(std::function<void()> task) const {
    if (m_serialQueue)
        m_serialQueue->async(std::move(task));
    else
        MainQueue::post(std::move(task));
}

ObservationToken::ObservationToken(std::weak_ptr<Registry> registry,
                                   std::shared_ptr<Observer> observer)
    : m_registry(std::move(registry)), m_observer(std::move(observer)) {}

ObservationToken::~ObservationToken() {
    reset();
}

ObservationToken::ObservationToken(ObservationToken&& other) noexcept
    : m_registry(std::move(other.m_registry)), m_observer(std::move(other.m_observer)) {}

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept {
    if (this != &other) {
        reset();
        m_registry = std::move(other.m_registry);
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

void ObservationToken::reset() {
    if (!m_observer)
        return;
    // The weak pointer yields nothing once the center is gone; the observer is then just
    // deactivated, which still drops queued deliveries.
    if (std::shared_ptr<Registry> registry = m_registry.lock()) {
        std::lock_guard lock(registry->mutex);
        std::erase(registry->observers, m_observer);
    }
    // The registry lock is released by now: the callback waited for may itself need it to post or
    // to add observers.
    deactivate(*m_observer);
    m_observer.reset();
    m_registry.reset();
}

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<ObservationToken::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // lives until the process ends
    return *center;
}

void NotificationCenter::post(std::string_view name, const void* object, PlistValue userInfo) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(m_registry->mutex);
        for (const std::shared_ptr<Observer>& observer : m_registry->observers) {
            if ((observer->name.empty() || observer->name == name) &&
                (!observer->object || observer->object == object))
                matching.push_back(observer);
        }
    }
    if (matching.empty())
        return;
    // One immutable copy is shared by the queued tasks, which may run after post() has returned.
    auto notification = std::make_shared<const Notification>(
        Notification{std::string(name), object, std::move(userInfo)});
    // If A and B match and A's callback resets B's token, B is still in this list, but deliver()
    // finds it inactive and skips it.
    for (const std::shared_ptr<Observer>& observer : matching) {
        if (observer->queue)
            observer->queue->async([observer, notification] { deliver(*observer, *notification); });
        else
            deliver(*observer, *notification);
    }
}

ObservationToken NotificationCenter::addObserver(std::string_view name, const void* object,
                                                 std::optional<ObserverQueue> queue,
                                                 Callback callback) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::string(name);
    observer->object = object;
    observer->queue = std::move(queue);
    observer->callback = std::move(callback);
    {
        std::lock_guard lock(m_registry->mutex);
        m_registry->observers.push_back(observer);
    }
    return ObservationToken(m_registry, std::move(observer));
}

} // namespace ov
