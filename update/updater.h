// The one updater of the process: the update settings in the host's user defaults, automatic
// checks on a repeating main-queue timer, one feed check at a time, the private cache folder and
// the anonymous installation identifier; with the version rules that decide which feed items
// apply (relevance, skipped updates, sorting).
//
// Thread rules: checkForUpdate(), the settings' setters, setDelegate() and hasCheckTimer() on the
// main thread only (they own the running check, the delegate and the check timer; debug builds
// assert it). A check builds the system profile and sends the feed request on a background
// thread, asks the delegate for parameters on the main thread and delivers its result on the main
// thread. The settings, the version comparator (under a lock) and the static rules may be read,
// and the comparator set, from any thread.
//
// Failures: a check delivers the feed's error (its texts are the feed's own). The cache folder
// throws OVError when it cannot be made private (another owner, or open to other accounts).
#pragma once

#include "foundation/ov_error.h"
#include "foundation/plist_value.h"
#include "foundation/timer.h"
#include "update/update_item.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov {

class OVUpdate;
class OVUpdateFeed;
class OVUpdater;

inline constexpr const char* OVUpdatePrefUpdateCheckIntervalKey = "OVUpdateUpdateCheckInterval";
inline constexpr const char* OVUpdatePrefAutomaticallyChecksForUpdatesKey =
    "OVUpdateAutomaticallyChecksForUpdates";
inline constexpr const char* OVUpdatePrefAutomaticallyDownloadsUpdatesKey =
    "OVUpdateAutomaticallyDownloadsUpdates";
inline constexpr const char* OVUpdatePrefSendsSystemProfileKey = "OVUpdateSendsSystemProfile";
inline constexpr const char* OVUpdatePrefFeedURLKey = "OVUpdateFeedURL";
inline constexpr const char* OVUpdatePrefLastUpdateCheckDateKey = "OVUpdateLastUpdateCheckDate";
inline constexpr const char* OVUpdatePrefLastSystemProfileDateKey = "OVUpdateLastSystemProfileDate";
inline constexpr const char* OVUpdatePrefAnonymousUUIDKey = "OVUpdateAnonymousUUID";
inline constexpr const char* OVUpdatePrefIgnoreVersionKey = "OVUpdateIgnoreVersion";
inline constexpr const char* OVUpdatePrefPostsCheckInfoKey = "OVUpdatePostsCheckInfo";

// What the updater asks of its host; every method has a default answer.
class OVUpdaterDelegate {
public:
    virtual ~OVUpdaterDelegate() = default;
    // Extra feed parameters; none by default.
    virtual std::optional<PlistValue::Dictionary> feedParametersForUpdater(OVUpdater&) {
        return std::nullopt;
    }
    // The result of a check started without a handler.
    virtual void updaterDidCheckForUpdate(OVUpdater&, const std::shared_ptr<OVUpdateFeed>&,
                                          const std::optional<OVError>&) {}
    // Asked before a pre-release is installed by a user of a release version; false cancels.
    // No answer (the default): the update panel asks the user itself.
    virtual std::optional<bool> updaterConfirmUserWantsToInstallUpdate(OVUpdater&,
                                                                       const OVUpdate&) {
        return std::nullopt;
    }
};

class OVUpdater {
public:
    using CheckHandler =
        std::function<void(const std::shared_ptr<OVUpdateFeed>&, const std::optional<OVError>&)>;
    using VersionComparator = std::function<int(const std::string&, const std::string&)>;

    [[nodiscard]] static OVUpdater& sharedUpdater();
    OVUpdater(const OVUpdater&) = delete;
    OVUpdater& operator=(const OVUpdater&) = delete;

    // The anonymous installation identifier: made once (upper-case UUID text) and kept.
    [[nodiscard]] static std::string anonymousUUID();

    // Starts a check. While one runs, the handler waits for that check's result instead; every
    // handler is called exactly once. Without a handler the delegate receives the result.
    void checkForUpdate(CheckHandler handler = {});
    void autocheckForUpdate() { checkForUpdate(); }
    [[nodiscard]] bool isChecking() const { return m_isChecking.load(); }
    [[nodiscard]] bool isUpdating() const { return false; }

    [[nodiscard]] double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);
    [[nodiscard]] bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    [[nodiscard]] bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);
    [[nodiscard]] bool sendsSystemProfile() const;
    void setSendsSystemProfile(bool on);
    [[nodiscard]] std::optional<std::string> feedURL() const;
    void setFeedURL(const std::optional<std::string>& url);
    [[nodiscard]] std::optional<OVDate> lastUpdateCheckDate() const;
    // Whether the automatic-check timer exists (after the scheduling task has run).
    [[nodiscard]] bool hasCheckTimer() const;

    void setDelegate(OVUpdaterDelegate* delegate);
    [[nodiscard]] OVUpdaterDelegate* delegate() const { return m_delegate; }

    [[nodiscard]] VersionComparator versionComparator() const;
    void setVersionComparator(VersionComparator comparator);

    // $XDG_CACHE_HOME/<host bundle identifier>/OVUpdater; computed, not created.
    [[nodiscard]] std::filesystem::path updateCacheDirectoryFilePath() const;
    // The same folder, made when missing (mode 0700) and refused unless it is a real folder owned
    // by this account and closed to others.
    [[nodiscard]] std::filesystem::path preparedUpdateCacheDirectory() const;

    // --- Version rules ---

    [[nodiscard]] static int compareVersion(const std::string& a, const std::string& b);
    // By the shared updater's comparator.
    [[nodiscard]] static bool isVersionNewerThanVersion(const std::string& a, const std::string& b);
    [[nodiscard]] static bool isVersionNewerOrEqualToVersion(const std::string& a,
                                                             const std::string& b);
    [[nodiscard]] static bool isVersionOlderOrEqualToVersion(const std::string& a,
                                                             const std::string& b);
    // Conditions on the build; an update must also be newer than the build.
    [[nodiscard]] static bool isItemRelevantForAppBuild(const OVUpdateItem& item,
                                                        const std::string& build);
    [[nodiscard]] static bool isItemRelevantForOSVersion(const OVUpdateItem& item,
                                                         const std::string& systemVersion);
    // Whether the user skipped this build (or a newer one) less than 30 days ago; an expired
    // record is removed.
    [[nodiscard]] static bool isUpdateIgnored(const OVUpdate& update);
    template <typename Item>
    [[nodiscard]] static std::vector<Item>
    filterItems(const std::vector<Item>& items, const std::optional<std::string>& build,
                const std::optional<std::string>& systemVersion);
    [[nodiscard]] static std::vector<std::shared_ptr<OVUpdate>>
    filterUpdatesExpiringBefore(const std::vector<std::shared_ptr<OVUpdate>>& updates, OVDate date);
    [[nodiscard]] static std::vector<std::shared_ptr<OVUpdate>>
    sortUpdatesByVersion(std::vector<std::shared_ptr<OVUpdate>> updates, bool ascending);

private:
    OVUpdater();
    void scheduleCheckForUpdate();
    void unscheduleCheckForUpdate();
    // The callers waiting for one check's result.
    struct PendingCheck {
        std::vector<CheckHandler> handlers;
        bool delegateWaits = false;
    };
    void deliver(const std::shared_ptr<PendingCheck>& check,
                 const std::shared_ptr<OVUpdateFeed>& feed, const std::optional<OVError>& error,
                 bool profileSent);

    std::atomic<bool> m_isChecking{false};
    OVUpdaterDelegate* m_delegate = nullptr;
    mutable std::mutex m_mutex;
    VersionComparator m_versionComparator;
    std::unique_ptr<Timer> m_checkForUpdateTimer; // main thread only
    std::shared_ptr<PendingCheck> m_runningCheck; // main thread only
};

template <typename Item>
std::vector<Item> OVUpdater::filterItems(const std::vector<Item>& items,
                                         const std::optional<std::string>& build,
                                         const std::optional<std::string>& systemVersion) {
    std::vector<Item> kept;
    for (const Item& item : items) {
        const OVUpdateItem& base = *item;
        if ((!build || isItemRelevantForAppBuild(base, *build)) &&
            (!systemVersion || isItemRelevantForOSVersion(base, *systemVersion)))
            kept.push_back(item);
    }
    return kept;
}

} // namespace ov
