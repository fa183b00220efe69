/*
 * Keeps the tokens of observations that are ended by naming the observer's address.
 * addForObserver() registers with the default center and files the token in one process-wide list;
 * the remove functions select entries through removeWhere(), and destroying their tokens ends the
 * observations. The list mutex is not held while the center is called.
 */
#include "foundation/ns_notifications.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ov::notifications_detail {

namespace {

struct Registration {
    const void* observer;
    std::string name;
    const void* object;
    ObservationToken token;
};

struct Registrations {
    std::mutex mutex;
    std::vector<Registration> entries;
};

Registrations& registrations() {
    static Registrations* const instance = new Registrations;
    return *instance;
}

// Tokens are destroyed outside the lock: a token waits for a callback running on another thread,
// and that callback may itself add or remove registrations.
void removeWhere(const std::function<bool(const Registration&)>& matches) {
    std::vector<Registration> removed;
    {
        Registrations& r = registrations();
        std::lock_guard guard(r.mutex);
        auto split = std::stable_partition(r.entries.begin(), r.entries.end(),
                                           [&](const Registration& e) { return !matches(e); });
        // Moving leaves empty tokens behind, so the erase below ends no observation; `removed`
        // does that on return, after the guard is gone.
        removed.assign(std::make_move_iterator(split), std::make_move_iterator(r.entries.end()));
        r.entries.erase(split, r.entries.end());
    }
}

} // namespace

// Repeated calls with the same arguments add separate entries: the callback then runs twice per
// post, and one removal drops both.
void addForObserver(const void* observer, const std::string& name, const void* object,
                    std::function<void(const Notification&)> callback) {
    ObservationToken token = NotificationCenter::defaultCenter().addObserver(
        name, object, std::nullopt, std::move(callback));
    Registrations& r = registrations();
    std::lock_guard guard(r.mutex);
    r.entries.push_back(Registration{observer, name, object, std::move(token)});
}

void removeForObserver(const void* observer, const std::string& name, const void* object) {
    removeWhere([&](const Registration& e) {
        return e.observer == observer && e.name == name &&
               (object == nullptr || e.object == object);
    });
}

void removeAllForObserver(const void* observer) {
    removeWhere([&](const Registration& e) { return e.observer == observer; });
}

} // namespace ov::notifications_detail
