// Key-value observation: an object that announces changes of its properties, named by key path,
// to the observers registered for them.
//
// Guarantees:
//  1. didChangeValue() calls every observer registered for that key path synchronously on the
//     calling thread, in registration order, with the change dictionary its options ask for:
//     "kind" (always; 1, a setting), "new", "old", and with kvoPrior a first call marked
//     "notificationIsPrior" before the change is reported.
//  2. kvoInitial calls the observer once during addObserver() with the current value as "new".
//  3. Once removeObserver() returns, that registration is not called again; when it runs on another
//     thread while the registration is being called, removeObserver() waits for the call to end.
//     An observer may remove its own registration while it is called.
// Thread rules: any thread may register, remove and announce changes. An observer must not wait
// for a thread that is removing its registration. Observers are not owned: an observer removes
// its registrations before it is destroyed.
#pragma once

#include "foundation/plist_value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov {

enum KeyValueObservingOptions : unsigned {
    kvoNew = 1,
    kvoOld = 2,
    kvoInitial = 4,
    kvoPrior = 8,
};

class KeyValueObservable;

class KeyValueObserver {
public:
    virtual ~KeyValueObserver() = default;

    // Called for each change of a key path that this observer registered for; `context` is the
    // one given at registration. The base implementation does nothing.
    virtual void observeValueForKeyPath(const std::optional<std::string>& keyPath,
                                        KeyValueObservable* object,
                                        const std::optional<PlistValue>& change,
                                        const void* context);
};

class KeyValueObservable {
public:
    KeyValueObservable() = default;
    virtual ~KeyValueObservable() = default;
    KeyValueObservable(const KeyValueObservable&) = delete;
    KeyValueObservable& operator=(const KeyValueObservable&) = delete;

    void addObserver(KeyValueObserver* observer, const std::string& keyPath, unsigned options,
                     const void* context);
    // Removes the registration with this observer, key path and context (the latest, if several).
    void removeObserver(KeyValueObserver* observer, const std::string& keyPath,
                        const void* context);

    // The current value at `keyPath`, used for kvoInitial; null unless a subclass says otherwise.
    [[nodiscard]] virtual PlistValue valueForKeyPath(const std::string& keyPath) const;

    // Announces that the value at `keyPath` changed from `oldValue` to `newValue`.
    void didChangeValue(const std::string& keyPath, const PlistValue& oldValue,
                        const PlistValue& newValue);

    struct Registration;

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Registration>> m_registrations;
};

} // namespace ov
