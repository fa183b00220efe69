// Defaultable<T>: how a value type is read from and written to user defaults.
//
// Each specialization has
//   static std::optional<T> read(const UserDefaults&, const std::string& key);
//   static void write(UserDefaults&, const std::string& key, const T& value);
// Provided for PlistValue::Data, std::string, int (the machine integer: absent or unconvertible
// reads 0), std::int64_t (only a number that is exactly a whole 64-bit value), bool (absent reads
// false), float and double (absent reads 0) and PlistValue::Date. A type with a stored raw value
// opts in by deriving its specialization from RawValueDefaultable<T>; it needs a member type
// RawValue (one of the types above), `RawValue rawValue() const` and
// `static std::optional<T> fromRawValue(const RawValue&)`.
//
// Any thread, as UserDefaults. Writes throw OVError as UserDefaults::set does.
#pragma once

#include "foundation/user_defaults.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace ov {

template <class T> struct Defaultable;

template <class T>
concept DefaultableType = requires(const UserDefaults& in, UserDefaults& out, const T& value) {
    { Defaultable<T>::read(in, std::string()) } -> std::same_as<std::optional<T>>;
    Defaultable<T>::write(out, std::string(), value);
};

// The value of a stored object as a plain value of type Raw: a number converts to an integer
// type only when it is exactly a whole value of that type.
template <class Raw> std::optional<Raw> plainValueOf(const PlistValue& object) {
    if constexpr (std::same_as<Raw, std::string>) {
        return object.isString() ? std::optional(object.asString()) : std::nullopt;
    } else if constexpr (std::same_as<Raw, bool>) {
        return object.isBoolean() ? std::optional(object.asBoolean()) : std::nullopt;
    } else if constexpr (std::integral<Raw>) {
        if (object.isInteger()) {
            const std::int64_t value = object.asInteger();
            if (std::in_range<Raw>(value))
                return static_cast<Raw>(value);
        } else if (object.isReal()) {
            const double value = object.asReal();
            // 2^63 is the first double beyond the signed 64-bit range.
            if (std::trunc(value) == value && value >= -9223372036854775808.0 &&
                value < 9223372036854775808.0 &&
                std::in_range<Raw>(static_cast<std::int64_t>(value)))
                return static_cast<Raw>(value);
        }
        return std::nullopt;
    } else if constexpr (std::floating_point<Raw>) {
        return object.isNumber() ? std::optional(static_cast<Raw>(object.asReal())) : std::nullopt;
    } else if constexpr (std::same_as<Raw, PlistValue::Data>) {
        return object.isData() ? std::optional(object.asData()) : std::nullopt;
    } else if constexpr (std::same_as<Raw, PlistValue::Date>) {
        return object.isDate() ? std::optional(object.asDate()) : std::nullopt;
    } else {
        static_assert(sizeof(Raw) == 0, "not a property-list value type");
    }
}

template <> struct Defaultable<PlistValue::Data> {
    static std::optional<PlistValue::Data> read(const UserDefaults& defaults,
                                                const std::string& key) {
        return defaults.data(key);
    }
    static void write(UserDefaults& defaults, const std::string& key,
                      const PlistValue::Data& value) {
        defaults.set(key, PlistValue(value));
    }
};

template <> struct Defaultable<std::string> {
    static std::optional<std::string> read(const UserDefaults& defaults, const std::string& key) {
        return defaults.string(key);
    }
    static void write(UserDefaults& defaults, const std::string& key, const std::string& value) {
        defaults.set(key, PlistValue(value));
    }
};

template <> struct Defaultable<int> {
    static std::optional<int> read(const UserDefaults& defaults, const std::string& key) {
        const std::int64_t value = defaults.integer(key);
        return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    }
    static void write(UserDefaults& defaults, const std::string& key, int value) {
        defaults.set(key, PlistValue(value));
    }
};

template <> struct Defaultable<std::int64_t> {
    static std::optional<std::int64_t> read(const UserDefaults& defaults, const std::string& key) {
        const auto object = defaults.object(key);
        return object ? plainValueOf<std::int64_t>(*object) : std::nullopt;
    }
    static void write(UserDefaults& defaults, const std::string& key, std::int64_t value) {
        defaults.set(key, PlistValue(value));
    }
};

template <> struct Defaultable<bool> {
    static std::optional<bool> read(const UserDefaults& defaults, const std::string& key) {
        return defaults.boolean(key);
    }
    static void write(UserDefaults& defaults, const std::string& key, bool value) {
        defaults.set(key, PlistValue(value));
    }
};

template <> struct Defaultable<float> {
    static std::optional<float> read(const UserDefaults& defaults, const std::string& key) {
        return static_cast<float>(defaults.real(key));
    }
    static void write(UserDefaults& defaults, const std::string& key, float value) {
        defaults.set(key, PlistValue(static_cast<double>(value)));
    }
};

template <> struct Defaultable<double> {
    static std::optional<double> read(const UserDefaults& defaults, const std::string& key) {
        return defaults.real(key);
    }
    static void write(UserDefaults& defaults, const std::string& key, double value) {
        defaults.set(key, PlistValue(value));
    }
};

template <> struct Defaultable<PlistValue::Date> {
    static std::optional<PlistValue::Date> read(const UserDefaults& defaults,
                                                const std::string& key) {
        return defaults.date(key);
    }
    static void write(UserDefaults& defaults, const std::string& key,
                      const PlistValue::Date& value) {
        defaults.set(key, PlistValue(value));
    }
};

// Stores the raw value as a plain object; the raw type's own Defaultable is not used.
template <class T> struct RawValueDefaultable {
    static std::optional<T> read(const UserDefaults& defaults, const std::string& key) {
        const auto object = defaults.object(key);
        if (!object)
            return std::nullopt;
        const auto raw = plainValueOf<typename T::RawValue>(*object);
        return raw ? T::fromRawValue(*raw) : std::nullopt;
    }
    static void write(UserDefaults& defaults, const std::string& key, const T& value) {
        defaults.set(key, PlistValue(value.rawValue()));
    }
};

} // namespace ov
