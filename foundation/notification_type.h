// A notification name with a payload of a fixed type, carried in the user info under the key
// "<name>.userInfo", so that posting and receiving agree on the key and the type.
//
// Thread rules: any thread may post, enqueue and observe (see notification_center.h).
// A received payload is absent when the user info lacks the key or holds a value of another type.
#pragma once

#include "foundation/notification_center.h"
#include "foundation/notification_queue.h"
#include "foundation/plist_value.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ov {

// The payload type of a notification that carries none.
struct NoPayload {};

// How a payload type is stored in user info; specialised for the property-list value kinds.
template <class T> struct PlistPayload;

#define OV_PLIST_PAYLOAD(Type, isKind, asKind)                                                     \
    template <> struct PlistPayload<Type> {                                                        \
        static PlistValue toPlist(const Type& value) { return PlistValue(value); }                 \
        static std::optional<Type> fromPlist(const PlistValue& value) {                            \
            if (!value.isKind())                                                                   \
                return std::nullopt;                                                               \
            return Type(value.asKind());                                                           \
        }                                                                                          \
    };
OV_PLIST_PAYLOAD(std::string, isString, asString)
OV_PLIST_PAYLOAD(std::int64_t, isInteger, asInteger)
OV_PLIST_PAYLOAD(double, isReal, asReal)
OV_PLIST_PAYLOAD(bool, isBoolean, asBoolean)
OV_PLIST_PAYLOAD(PlistValue::Date, isDate, asDate)
OV_PLIST_PAYLOAD(PlistValue::Data, isData, asData)
OV_PLIST_PAYLOAD(PlistValue::Array, isArray, asArray)
OV_PLIST_PAYLOAD(PlistValue::Dictionary, isDictionary, asDictionary)
#undef OV_PLIST_PAYLOAD

template <> struct PlistPayload<PlistValue> {
    static PlistValue toPlist(const PlistValue& value) { return value; }
    static std::optional<PlistValue> fromPlist(const PlistValue& value) { return value; }
};

template <class T>
concept NotificationPayload = requires(const T& value, const PlistValue& plist) {
    { PlistPayload<T>::toPlist(value) } -> std::same_as<PlistValue>;
    { PlistPayload<T>::fromPlist(plist) } -> std::same_as<std::optional<T>>;
};

template <class Payload> struct NotificationType {
    using Block = std::function<void(const Notification&, const std::optional<Payload>&)>;

    std::string name;
    std::string userInfoKey;

    explicit NotificationType(std::string name)
        : name(std::move(name)), userInfoKey(this->name + ".userInfo") {}

    // Posts synchronously on the default center; without a payload there is no user info.
    void post(const void* object,
              const std::optional<Payload>& payload) const requires NotificationPayload<Payload> {
        NotificationCenter::defaultCenter().post(name, object, userInfo(payload));
    }

    void post(const void* object = nullptr) const requires std::same_as<Payload, NoPayload> {
        NotificationCenter::defaultCenter().post(name, object);
    }

    void enqueue(const void* object, const std::optional<Payload>& payload, PostingStyle style,
                 unsigned coalesceMask) const requires NotificationPayload<Payload> {
        NotificationQueue::defaultQueue().enqueue(Notification{name, object, userInfo(payload)},
                                                  style, coalesceMask);
    }

    void enqueue(const void* object, PostingStyle style,
                 unsigned coalesceMask) const requires std::same_as<Payload, NoPayload> {
        NotificationQueue::defaultQueue().enqueue(Notification{name, object, {}}, style,
                                                  coalesceMask);
    }

    // The registration lasts as long as the returned token.
    [[nodiscard]] ObservationToken
    addObserver(const void* object, std::optional<ObserverQueue> queue, Block block) const {
        const std::string key = userInfoKey;
        return NotificationCenter::defaultCenter().addObserver(
            name, object, queue, [key, block = std::move(block)](const Notification& notification) {
                block(notification, payload(notification, key));
            });
    }

private:
    PlistValue
    userInfo(const std::optional<Payload>& payload) const requires NotificationPayload<Payload> {
        if (!payload)
            return {};
        return PlistValue(
            PlistValue::Dictionary{{userInfoKey, PlistPayload<Payload>::toPlist(*payload)}});
    }

    static std::optional<Payload> payload(const Notification& notification,
                                          const std::string& key) {
        if constexpr (NotificationPayload<Payload>) {
            const PlistValue* value = notification.userInfo.find(key);
            if (value == nullptr)
                return std::nullopt;
            return PlistPayload<Payload>::fromPlist(*value);
        } else {
            return std::nullopt;
        }
    }
};

} // namespace ov
