// Notification names given by a type's string raw value, with the operations to post, observe and
// stop observing under that name on the default notification center.
//
// A conforming type derives from NSNotifications<itself> and provides `rawValue()`; it may replace
// `name()` (by default the raw value), which the observing operations use, while post() always
// names the notification by the raw value.
//
// Thread rules: any thread (see notification_center.h). Registrations made with add() last until
// remove() for that observer; those made with addObserver() last as long as the returned token.
#pragma once

#include "foundation/notification_center.h"

#include <concepts>
#include <functional>
#include <optional>
#include <string>

namespace ov {

template <class T>
concept HasStringRawValue = requires(const T& value) {
    { value.rawValue() } -> std::convertible_to<std::string>;
};

namespace notifications_detail {

// Registrations made for an observer by identity, so they can be removed by identity.
void addForObserver(const void* observer, const std::string& name, const void* object,
                    std::function<void(const Notification&)> callback);
// Removes the observer's registrations for `name` and `object` (null: any object).
void removeForObserver(const void* observer, const std::string& name, const void* object);
// Removes every registration of the observer, whatever its name.
void removeAllForObserver(const void* observer);

} // namespace notifications_detail

template <class Derived> class NSNotifications {
public:
    [[nodiscard]] std::string name() const { return std::string(self().rawValue()); }

    void post(const void* object = nullptr, PlistValue userInfo = {}) const {
        NotificationCenter::defaultCenter().post(std::string(self().rawValue()), object,
                                                 std::move(userInfo));
    }

    // Calls `callback` on the posting thread for each notification of this name (and `object`,
    // unless null) until remove() is called for `observer`.
    void add(const void* observer, std::function<void(const Notification&)> callback,
             const void* object = nullptr) const {
        notifications_detail::addForObserver(observer, self().name(), object, std::move(callback));
    }

    // `object` null: the registrations for every object.
    void remove(const void* observer, const void* object) const {
        notifications_detail::removeForObserver(observer, self().name(), object);
    }

    [[nodiscard]] ObservationToken
    addObserver(const void* object, std::optional<ObserverQueue> queue,
                std::function<void(const Notification&)> block) const {
        return NotificationCenter::defaultCenter().addObserver(self().name(), object, queue,
                                                               std::move(block));
    }

    static void remove(const void* observer) {
        notifications_detail::removeAllForObserver(observer);
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

} // namespace ov
