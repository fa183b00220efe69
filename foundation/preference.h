// Typed preferences: records that read and write one key of the standard user defaults, the
// registration of the application's default values, and observation of one key.
//
// Any thread may read and write preferences; nothing is cached in the records, every access goes
// to UserDefaults::standard() at the moment of the call. Observation callbacks run on the main
// queue. Writes throw OVError as UserDefaults::set does; Pref and AnyPref throw OVError when
// their key yields no value (they are meant for keys with a registered default).
#pragma once

#include "foundation/bundle.h"
#include "foundation/defaultable.h"
#include "foundation/user_defaults.h"

#include <functional>
#include <optional>
#include <string>

namespace ov {

inline constexpr const char* kPreferencesErrorDomain = "ov.Prefs";

class Prefs {
public:
    Prefs() = delete;

    // Registers the dictionary of the main bundle's resource "Defaults" of type "plist", after
    // `modify` (when given) has changed it, with the standard user defaults. A missing or
    // unreadable resource, or one that is not a dictionary, throws OVError naming the file and
    // registers nothing.
    static void registerDefaults(const std::function<void(PlistValue::Dictionary&)>& modify = {});
    // The same with the resources of `bundle`.
    static void registerDefaults(const Bundle& bundle,
                                 const std::function<void(PlistValue::Dictionary&)>& modify = {});
};

// What an observation handler receives: the observed user defaults, the key path
// ("values." followed by the key) and the change, whose values are present only when the
// options asked for them.
struct PreferenceChangeInfo {
    UserDefaults* object = nullptr;
    std::string keyPath;
    UserDefaults::Change change;
};

// One preference key and what every kind of preference can do with it.
class Preference {
public:
    using Handler = std::function<void(const PreferenceChangeInfo&)>;

    explicit Preference(std::string key) : m_key(std::move(key)) {}

    [[nodiscard]] const std::string& key() const { return m_key; }
    // Calls `handler` on the main queue for every later change of the key made in this process;
    // never at registration. Lasts as long as the returned observation.
    [[nodiscard]] UserDefaults::Observation addObservation(Handler handler) const;
    // `options` are UserDefaults::ObservingOptions: new and old values in the change, and an
    // initial call.
    [[nodiscard]] UserDefaults::Observation addObservation(unsigned options, Handler handler) const;
    // Removes the key's own value; a registered default answers for it again.
    void reset() const;

protected:
    [[nodiscard]] static UserDefaults& defaults() { return UserDefaults::standard(); }
    [[noreturn]] void throwNoValue() const;

private:
    std::string m_key;
};

// A value that may be absent: writing none removes the key.
template <DefaultableType T> class OptionalPref : public Preference {
public:
    using Preference::Preference;
    [[nodiscard]] std::optional<T> value() const { return Defaultable<T>::read(defaults(), key()); }
    void setValue(const std::optional<T>& value) const {
        if (value)
            Defaultable<T>::write(defaults(), key(), *value);
        else
            defaults().remove(key());
    }
};

// A value that is always there: the key must yield one.
template <DefaultableType T> class Pref : public Preference {
public:
    using Preference::Preference;
    [[nodiscard]] T value() const {
        if (auto value = Defaultable<T>::read(defaults(), key()))
            return *value;
        throwNoValue();
    }
    void setValue(const T& value) const { Defaultable<T>::write(defaults(), key(), value); }
};

// Any property-list value; the key must hold one.
class AnyPref : public Preference {
public:
    using Preference::Preference;
    [[nodiscard]] PlistValue value() const;
    void setValue(const PlistValue& value) const { defaults().set(key(), value); }
};

// Any property-list value or none; writing none (or null) removes the key.
class OptionalAnyPref : public Preference {
public:
    using Preference::Preference;
    [[nodiscard]] std::optional<PlistValue> value() const { return defaults().object(key()); }
    void setValue(const std::optional<PlistValue>& value) const {
        defaults().set(key(), value.value_or(PlistValue()));
    }
};

} // namespace ov
