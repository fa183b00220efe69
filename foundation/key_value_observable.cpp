/*
 * Keeps a list of registrations and calls the matching ones when a value changes. Two kinds of
 * lock divide the work: m_mutex guards the list and is never held during an observer call, while
 * each registration's own mutex covers its calls and its removal. A change is announced from a
 * copy of the matching entries, so observers may add, remove or announce from inside a call.
 */
#include "foundation/key_value_observable.h"

#include <algorithm>

namespace ov {

namespace {

constexpr std::int64_t kKeyValueChangeSetting = 1;

} // namespace

// One registration. `mutex` is held while the observer is called, so removal can wait for a call
// in progress; it is recursive so that the observer may remove itself from inside the call.
struct KeyValueObservable::Registration {
    KeyValueObserver* observer;
    std::string keyPath;
    unsigned options;
    const void* context;
    std::recursive_mutex mutex;
    bool removed = false;

    // The flag is tested under the mutex, so a registration taken off the list after
    // didChangeValue() copied it is skipped here.
    void call(KeyValueObservable* object, const PlistValue& change) {
        std::lock_guard guard(mutex);
        if (!removed)
            observer->observeValueForKeyPath(keyPath, object, change, context);
    }
};

void KeyValueObserver::observeValueForKeyPath(const std::optional<std::string>&,
                                              KeyValueObservable*, const std::optional<PlistValue>&,
                                              const void*) {}

PlistValue KeyValueObservable::valueForKeyPath(const std::string&) const {
    return {};
}

void KeyValueObservable::addObserver(KeyValueObserver* observer, const std::string& keyPath,
                                     unsigned options, const void* context) {
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->keyPath = keyPath;
    registration->options = options;
    registration->context = context;
    {
        std::lock_guard guard(m_mutex);
        m_registrations.push_back(registration);
    }
    // Runs after the registration is listed and m_mutex is released, so the observer can already
    // remove itself in this first call. "new" is present only if kvoNew is also set.
    if (options & kvoInitial) {
        PlistValue::Dictionary change{{"kind", kKeyValueChangeSetting}};
        if (options & kvoNew)
            change["new"] = valueForKeyPath(keyPath);
        registration->call(this, PlistValue(std::move(change)));
    }
}

void KeyValueObservable::removeObserver(KeyValueObserver* observer, const std::string& keyPath,
                                        const void* context) {
    std::shared_ptr<Registration> removed;
    {
        std::lock_guard guard(m_mutex);
        // Searches from the back to find the latest of several equal registrations.
        auto found = std::find_if(m_registrations.rbegin(), m_registrations.rend(),
                                  [&](const std::shared_ptr<Registration>& r) {
                                      return r->observer == observer && r->keyPath == keyPath &&
                                             r->context == context;
                                  });
        if (found == m_registrations.rend())
            return;
        removed = *found;
        // A reverse iterator's base() is one past its element, hence the step: in [A, B, C] with C
        // found, found.base() is the end and std::next(found).base() is C.
        m_registrations.erase(std::next(found).base());
    }
    // Taken only after m_mutex is released: a running observer may itself need m_mutex, and
    // holding both here would deadlock.
    std::lock_guard guard(removed->mutex); // waits for a call in progress on another thread
    removed->removed = true;
}

void KeyValueObservable::didChangeValue(const std::string& keyPath, const PlistValue& oldValue,
                                        const PlistValue& newValue) {
    // Shared ownership keeps each registration and its mutex alive through the loop, even if it is
    // removed meanwhile. An observer added during the loop does not get this change.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard guard(m_mutex);
        for (const auto& registration : m_registrations)
            if (registration->keyPath == keyPath)
                matching.push_back(registration);
    }
    for (const auto& registration : matching) {
        const unsigned options = registration->options;
        // The prior call comes directly before the same registration's main call, not before those
        // of all observers. If the observer removes itself in it, the main call is dropped by
        // call().
        if (options & kvoPrior) {
            PlistValue::Dictionary prior{{"kind", kKeyValueChangeSetting},
                                         {"notificationIsPrior", true}};
            if (options & kvoOld)
                prior["old"] = oldValue;
            registration->call(this, PlistValue(std::move(prior)));
        }
        PlistValue::Dictionary change{{"kind", kKeyValueChangeSetting}};
        if (options & kvoNew)
            change["new"] = newValue;
        if (options & kvoOld)
            change["old"] = oldValue;
        registration->call(this, PlistValue(std::move(change)));
    }
}

} // namespace ov
