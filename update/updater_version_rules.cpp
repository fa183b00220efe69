// The version rules of OVUpdater: which feed items apply to the running build and system, which
// update the user skipped, and the order of updates.
#include "foundation/user_defaults.h"
#include "update/update.h"
#include "update/updater.h"
#include "update/version_comparison.h"

#include <algorithm>

namespace ov {

namespace {

constexpr auto kSkipLifetime = std::chrono::seconds(2592000);

// Conditions given as a minimum and a maximum version, tested against `current`.
bool withinBounds(const std::optional<std::string>& minimum,
                  const std::optional<std::string>& maximum, const std::string& current) {
    if (minimum && !OVUpdater::isVersionNewerOrEqualToVersion(current, *minimum))
        return false;
    if (maximum && !OVUpdater::isVersionOlderOrEqualToVersion(current, *maximum))
        return false;
    return true;
}

} // namespace

int OVUpdater::compareVersion(const std::string& a, const std::string& b) {
    return OVUpdateCompareVersions(a, b);
}

bool OVUpdater::isVersionNewerThanVersion(const std::string& a, const std::string& b) {
    const VersionComparator comparator = sharedUpdater().versionComparator();
    return comparator(a, b) == OVOrderedDescending;
}

bool OVUpdater::isVersionNewerOrEqualToVersion(const std::string& a, const std::string& b) {
    return compareVersion(a, b) != OVOrderedAscending;
}

bool OVUpdater::isVersionOlderOrEqualToVersion(const std::string& a, const std::string& b) {
    return compareVersion(a, b) != OVOrderedDescending;
}

bool OVUpdater::isItemRelevantForAppBuild(const OVUpdateItem& item, const std::string& build) {
    if (!withinBounds(item.conditions.minimumAppBuild, item.conditions.maximumAppBuild, build))
        return false;
    if (const auto* update = dynamic_cast<const OVUpdate*>(&item))
        return isVersionNewerThanVersion(update->version, build);
    return true;
}

bool OVUpdater::isItemRelevantForOSVersion(const OVUpdateItem& item,
                                           const std::string& systemVersion) {
    return withinBounds(item.conditions.minimumSystemVersion, item.conditions.maximumSystemVersion,
                        systemVersion);
}

bool OVUpdater::isUpdateIgnored(const OVUpdate& update) {
    UserDefaults& defaults = UserDefaults::standard();
    const auto record = defaults.object(OVUpdatePrefIgnoreVersionKey);
    if (!record || !record->isDictionary())
        return false;
    const PlistValue* version = record->find("version");
    if (!version || !version->isString())
        return false;
    if (version->asString() != update.version &&
        !isVersionNewerThanVersion(version->asString(), update.version))
        return false;
    const PlistValue* date = record->find("date");
    if (date && date->isDate() &&
        date->asDate() + kSkipLifetime >= std::chrono::system_clock::now())
        return true;
    defaults.remove(OVUpdatePrefIgnoreVersionKey);
    return false;
}

std::vector<std::shared_ptr<OVUpdate>>
OVUpdater::filterUpdatesExpiringBefore(const std::vector<std::shared_ptr<OVUpdate>>& updates,
                                       OVDate date) {
    std::vector<std::shared_ptr<OVUpdate>> kept;
    for (const auto& update : updates) {
        const auto expiration = update->expirationDate();
        if (!expiration || *expiration >= date)
            kept.push_back(update);
    }
    return kept;
}

std::vector<std::shared_ptr<OVUpdate>>
OVUpdater::sortUpdatesByVersion(std::vector<std::shared_ptr<OVUpdate>> updates, bool ascending) {
    const VersionComparator comparator = sharedUpdater().versionComparator();
    const auto order = [&](const std::shared_ptr<OVUpdate>& a, const std::shared_ptr<OVUpdate>& b) {
        int result = comparator(a->version, b->version);
        if (result == 0) {
            const auto dateA = a->date();
            const auto dateB = b->date();
            result = dateA == dateB ? 0 : (dateA < dateB ? -1 : 1);
        }
        return ascending ? result < 0 : result > 0;
    };
    std::stable_sort(updates.begin(), updates.end(), order);
    return updates;
}

} // namespace ov
