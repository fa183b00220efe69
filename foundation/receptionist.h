// Holds exactly one key-value observation (one key path of one object) for its whole life and
// delivers each change to a handler, directly on the reporting thread or as a task on a queue.
//
// Guarantees:
//  1. Registered from creation until destruction; nothing else unregisters. Setting `active`
//     to false stops delivery without unregistering; setting it true resumes it.
//  2. Without a queue the handler runs on the thread that announced the change, never while the
//     active flag's lock is held; a delivery that already saw `active` true completes.
//  3. With a queue the handler never runs during the announcement: it runs later as a task on the
//     queue, which looks at `active` when it runs. Pending tasks keep the Receptionist (and so
//     its registration) alive.
//  4. Info.object is always the observed object; changes reported under another context (this
//     object registered elsewhere) go to KeyValueObserver's implementation, not the handler.
// Thread rules: any thread. Keep the returned shared pointer as long as the observation is wanted.
#pragma once

#include "foundation/key_value_observable.h"
#include "foundation/notification_center.h"
#include "foundation/queue_lock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class Receptionist : public KeyValueObserver, public std::enable_shared_from_this<Receptionist> {
public:
    struct Info {
        std::shared_ptr<KeyValueObservable> object;
        std::string keyPath;
        std::optional<PlistValue> change;
    };
    using Handler = std::function<void(const Info&)>;

    [[nodiscard]] static std::shared_ptr<Receptionist>
    make(const std::string& keyPath, std::shared_ptr<KeyValueObservable> object, unsigned options,
         std::optional<ObserverQueue> queue, Handler handler);
    [[nodiscard]] static std::shared_ptr<Receptionist>
    make(const std::string& keyPath, std::shared_ptr<KeyValueObservable> object, Handler handler);
    [[nodiscard]] static std::shared_ptr<Receptionist>
    make(const std::string& keyPath, std::shared_ptr<KeyValueObservable> object,
         std::optional<ObserverQueue> queue, Handler handler);

    ~Receptionist() override;
    Receptionist(const Receptionist&) = delete;
    Receptionist& operator=(const Receptionist&) = delete;

    [[nodiscard]] bool active();
    void setActive(bool active);

    void observeValueForKeyPath(const std::optional<std::string>& keyPath,
                                KeyValueObservable* object, const std::optional<PlistValue>& change,
                                const void* context) override;

private:
    Receptionist() = default;

    std::optional<ObserverQueue> m_opQueue;
    Handler m_kvoHandler;
    std::shared_ptr<KeyValueObservable> m_kvoObject;
    std::string m_kvoKeyPath;
    // Only its address is used: the context under which this instance registers.
    char m_kvoContext = 0;
    QueueLock m_activeLock;
    bool m_active = true;
};

} // namespace ov
