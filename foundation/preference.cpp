/*
 * Loads default values from a bundle's property list into the standard user defaults, and
 * implements the parts of the preference records that need no template. Records hold just their
 * key, so each read, reset or observation goes to the shared UserDefaults object. Defaults belong
 * before the first AnyPref read, since a key that yields no value throws.
 */
#include "foundation/preference.h"

namespace ov {

void Prefs::registerDefaults(const std::function<void(PlistValue::Dictionary&)>& modify) {
    registerDefaults(Bundle::main(), modify);
}

void Prefs::registerDefaults(const Bundle& bundle,
                             const std::function<void(PlistValue::Dictionary&)>& modify) {
    // A missing defaults file is a packaging fault; starting with silently wrong defaults would
    // hide it.
    const auto path = bundle.pathForResource("Defaults", "plist");
    if (!path)
        throw OVError(kPreferencesErrorDomain, 1, "defaults resource is missing",
                      (bundle.resourcesPath() / "Defaults.plist").string());
    PlistValue defaults = readPlistFile(*path);
    if (!defaults.isDictionary())
        throw OVError(kPreferencesErrorDomain, 2, "defaults resource is not a dictionary",
                      path->string());
    PlistValue::Dictionary values = std::move(defaults.asDictionary());
    // Runs before registration, so an exception from `modify` leaves nothing registered; it may
    // add, replace or erase entries.
    if (modify)
        modify(values);
    UserDefaults::standard().registerDefaults(values);
}

UserDefaults::Observation Preference::addObservation(Handler handler) const {
    return addObservation(0, std::move(handler));
}

UserDefaults::Observation Preference::addObservation(unsigned options, Handler handler) const {
    UserDefaults* object = &defaults();
    // The closure holds its own key path and handler rather than `this`, so calling it does not
    // need this record alive; key "Theme" gives "values.Theme".
    return object->addObserver(m_key, options,
                               [object, keyPath = "values." + m_key,
                                handler = std::move(handler)](const UserDefaults::Change& change) {
                                   handler(PreferenceChangeInfo{object, keyPath, change});
                               });
}

void Preference::reset() const {
    defaults().remove(m_key);
}

void Preference::throwNoValue() const {
    throw OVError(kPreferencesErrorDomain, 3, "preference has no value and no registered default",
                  m_key);
}

PlistValue AnyPref::value() const {
    if (auto value = defaults().object(key()))
        return *value;
    throwNoValue();
}

} // namespace ov
