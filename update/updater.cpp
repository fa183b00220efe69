/*
 * Keeps the update settings, the automatic-check timer and the private cache folder, and carries a
 * feed check across threads. checkForUpdate() opens or joins a record of waiting callers on the
 * main thread; a background task builds the request, stops to ask the delegate on the main thread,
 * and fetches the feed. The result returns to the main thread, where deliver() answers the
 * recorded callers and stores the dates. Timer changes are posted to the main queue, so the end of
 * a check can restart the timer from another thread.
 */
#include "update/updater.h"

#include "foundation/main_queue.h"
#include "foundation/standard_paths.h"
#include "foundation/user_defaults.h"
#include "logging/ov_log.h"
#include "update/background_queues.h"
#include "update/update.h"
#include "update/update_error.h"
#include "update/update_feed.h"
#include "update/update_host.h"
#include "update/update_system_profile.h"
#include "update/version_comparison.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr auto kSystemProfileInterval = seconds(604800);
// Where a missing date counts from: 2001-01-01 00:00:00 UTC.
constexpr auto kReferenceDate = sys_days{2001y / 1 / 1};

UserDefaults& defaults() {
    return UserDefaults::standard();
}

std::string newUUID() {
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char bytes[16];
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(byte(device));
    // Marks the random bytes as a version 4 UUID: the high half of byte 6 becomes 4 and the top
    // two bits of byte 8 become 10. For example, 0xA7 turns into 0x47 and 0xF3 into 0xB3.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

OVError cacheFolderError(const fs::path& folder, const std::string& reason) {
    OVError error(kOVUpdaterErrorDomain, 0, "The update cache folder cannot be used.",
                  folder.string());
    error.setFailureReason(reason);
    return error;
}

} // namespace

OVUpdater::OVUpdater() {
    m_versionComparator = [](const std::string& a, const std::string& b) {
        return compareVersion(a, b);
    };
    // The first use of the shared updater thus starts automatic checks if the settings allow them.
    // The posted task keeps the object's pointer, which stays valid because sharedUpdater() does
    // not delete the object.
    scheduleCheckForUpdate();
}

OVUpdater& OVUpdater::sharedUpdater() {
    // Made once, thread-safely, and kept for the life of the process.
    static OVUpdater* const shared = new OVUpdater();
    return *shared;
}

std::string OVUpdater::anonymousUUID() {
    const PlistValue stored =
        defaults().update(OVUpdatePrefAnonymousUUIDKey, [](const std::optional<PlistValue>& value) {
            if (value && value->isString() && !value->asString().empty())
                return *value;
            return PlistValue(newUUID());
        });
    return stored.asString();
}

// --- Settings ---

double OVUpdater::updateCheckInterval() const {
    return defaults().real(OVUpdatePrefUpdateCheckIntervalKey);
}

void OVUpdater::setUpdateCheckInterval(double seconds) {
    OV_ASSERT_MAIN_THREAD();
    unscheduleCheckForUpdate();
    defaults().set(OVUpdatePrefUpdateCheckIntervalKey, seconds);
    scheduleCheckForUpdate();
}

bool OVUpdater::automaticallyChecksForUpdates() const {
    return defaults().boolean(OVUpdatePrefAutomaticallyChecksForUpdatesKey);
}

void OVUpdater::setAutomaticallyChecksForUpdates(bool on) {
    OV_ASSERT_MAIN_THREAD();
    unscheduleCheckForUpdate();
    defaults().set(OVUpdatePrefAutomaticallyChecksForUpdatesKey, on);
    scheduleCheckForUpdate();
}

bool OVUpdater::automaticallyDownloadsUpdates() const {
    return defaults().boolean(OVUpdatePrefAutomaticallyDownloadsUpdatesKey);
}

void OVUpdater::setAutomaticallyDownloadsUpdates(bool on) {
    OV_ASSERT_MAIN_THREAD();
    defaults().set(OVUpdatePrefAutomaticallyDownloadsUpdatesKey, on);
}

bool OVUpdater::sendsSystemProfile() const {
    return defaults().boolean(OVUpdatePrefSendsSystemProfileKey);
}

void OVUpdater::setSendsSystemProfile(bool on) {
    OV_ASSERT_MAIN_THREAD();
    defaults().set(OVUpdatePrefSendsSystemProfileKey, on);
}

std::optional<std::string> OVUpdater::feedURL() const {
    const auto value = defaults().object(OVUpdatePrefFeedURLKey);
    if (!value || !value->isString() || value->asString().empty())
        return std::nullopt;
    return value->asString();
}

void OVUpdater::setFeedURL(const std::optional<std::string>& url) {
    OV_ASSERT_MAIN_THREAD();
    if (url)
        defaults().set(OVUpdatePrefFeedURLKey, *url);
    else
        defaults().remove(OVUpdatePrefFeedURLKey);
}

std::optional<OVDate> OVUpdater::lastUpdateCheckDate() const {
    return defaults().date(OVUpdatePrefLastUpdateCheckDateKey);
}

bool OVUpdater::hasCheckTimer() const {
    OV_ASSERT_MAIN_THREAD();
    return m_checkForUpdateTimer != nullptr;
}

void OVUpdater::setDelegate(OVUpdaterDelegate* delegate) {
    OV_ASSERT_MAIN_THREAD();
    // Not owned: the host must pass nullptr before its delegate goes away, since a running check
    // calls it later.
    m_delegate = delegate;
}

OVUpdater::VersionComparator OVUpdater::versionComparator() const {
    std::lock_guard lock(m_mutex);
    return m_versionComparator;
}

void OVUpdater::setVersionComparator(VersionComparator comparator) {
    std::lock_guard lock(m_mutex);
    m_versionComparator = std::move(comparator);
}

// --- Timer ---

void OVUpdater::unscheduleCheckForUpdate() {
    MainQueue::post([this] { m_checkForUpdateTimer.reset(); });
}

void OVUpdater::scheduleCheckForUpdate() {
    MainQueue::post([this] {
        m_checkForUpdateTimer.reset();
        const double interval = updateCheckInterval();
        // Written as a negation so that NaN is refused along with zero and negative intervals. By
        // now the old timer is gone, so returning here leaves automatic checks off.
        if (!automaticallyChecksForUpdates() || !(interval > 0))
            return;
        m_checkForUpdateTimer =
            std::make_unique<Timer>(duration_cast<Timer::Duration>(duration<double>(interval)),
                                    true, [this] { autocheckForUpdate(); });
    });
}

// --- Cache folder ---

fs::path OVUpdater::updateCacheDirectoryFilePath() const {
    const std::string identifier =
        OVUpdateHost::host().bundle().bundleIdentifier().value_or("Cratewright");
    return cacheFolder() / identifier / "OVUpdater";
}

fs::path OVUpdater::preparedUpdateCacheDirectory() const {
    const fs::path folder = updateCacheDirectoryFilePath();
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    // The mode is given at creation, so a new folder is not open to others even briefly. An
    // existing one is accepted here and judged by the tests below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw cacheFolderError(folder, std::strerror(errno));
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        throw cacheFolderError(folder, std::strerror(errno));
    // Files in it are later unpacked and run: nobody else may be able to plant or change them.
    if (!S_ISDIR(status.st_mode))
        throw cacheFolderError(folder, "It is not a folder.");
    if (status.st_uid != ::geteuid())
        throw cacheFolderError(folder, "It belongs to another account.");
    // A group or other bit refuses the folder; its mode is not corrected. 0700 & 077 is 0 and
    // passes, 0750 & 077 is 050 and throws.
    if ((status.st_mode & 077) != 0)
        throw cacheFolderError(folder, "Other accounts can open it.");
    return folder;
}

// --- Checks ---

void OVUpdater::checkForUpdate(CheckHandler handler) {
    OV_ASSERT_MAIN_THREAD();
    if (isUpdating())
        return;
    // Both are needed because they change at different moments: deliver() drops the record on the
    // main thread, while the feed's callback clears the flag. Without an open record there is
    // nothing to add a handler to.
    const bool joining = m_isChecking && m_runningCheck;
    if (!joining)
        m_runningCheck = std::make_shared<PendingCheck>();
    // Handlers are collected one by one, the delegate as a flag: two callers with handlers and
    // three without lead to two handler calls and one delegate call.
    if (handler)
        m_runningCheck->handlers.push_back(std::move(handler));
    else
        m_runningCheck->delegateWaits = true;
    if (joining)
        return; // the running check answers this caller too
    m_isChecking = true;

    updateCheckQueue().async([this, check = m_runningCheck] {
        std::shared_ptr<OVUpdateSystemProfile> profile;
        if (sendsSystemProfile()) {
            const auto last = defaults()
                                  .date(OVUpdatePrefLastSystemProfileDateKey)
                                  .value_or(system_clock::time_point(kReferenceDate));
            // A profile goes along when more than seven days have passed: 6 days (518400 s) is too
            // soon, 8 days (691200 s) is enough. With no stored date the count starts in 2001, so
            // it is due at once.
            if (system_clock::now() - last > kSystemProfileInterval)
                profile = OVUpdateSystemProfile::systemProfile();
        }
        // The delegate is asked on the main thread; this thread waits for its answer.
        auto parameters = std::make_shared<std::optional<PlistValue::Dictionary>>();
        // Shared with the posted task, so the promise outlives set_value() even if this thread
        // wakes and leaves first.
        auto asked = std::make_shared<std::promise<void>>();
        auto answered = asked->get_future();
        MainQueue::post([this, parameters, asked] {
            try {
                if (m_delegate)
                    *parameters = m_delegate->feedParametersForUpdater(*this);
            } catch (const std::exception& error) {
                OVLog(1, "OVUpdate: the feed parameters could not be gathered: %s", error.what());
            }
            // Outside the try block, so that it also runs after a caught exception; otherwise the
            // wait below would not end. For the same reason the main thread must not block on this
            // queue.
            asked->set_value();
        });
        answered.wait();
        const bool profileSent = profile != nullptr;
        OVUpdateFeed::fetchFeedAtURL(
            feedURL().value_or(""), *parameters, profile,
            [this, check, profileSent](const std::shared_ptr<OVUpdateFeed>& feed,
                                       const std::optional<OVError>& error) {
                MainQueue::post([this, check, feed, error, profileSent] {
                    deliver(check, feed, error, profileSent);
                });
                // Restarts the interval from the end of the check: with 3600 s and a manual check
                // finishing 50 minutes into it, the next automatic one comes an hour after that,
                // not ten minutes.
                scheduleCheckForUpdate();
                m_isChecking = false;
            });
    });
}

void OVUpdater::deliver(const std::shared_ptr<PendingCheck>& check,
                        const std::shared_ptr<OVUpdateFeed>& feed,
                        const std::optional<OVError>& error, bool profileSent) {
    // A newer check may already have replaced the record, since the flag is cleared apart from
    // this task; the comparison below leaves that one alone. Dropping the record before the
    // handlers run also lets a handler call checkForUpdate() without changing the list being
    // walked.
    OV_ASSERT_MAIN_THREAD();
    // Callers that arrive from here on start the next check.
    if (m_runningCheck == check)
        m_runningCheck.reset();
    if (error)
        OVLog(1, "OVUpdate: the check failed: %s", error->description().c_str());
    for (const CheckHandler& handler : check->handlers)
        handler(feed, error);
    if (check->delegateWaits && m_delegate)
        m_delegate->updaterDidCheckForUpdate(*this, feed, error);
    // Runs after the callers were answered, so a handler still sees the previous check date, and a
    // failed store is logged without costing them the result. Without a feed the last check date
    // stays as it was.
    try {
        if (feed)
            defaults().set(OVUpdatePrefLastUpdateCheckDateKey, PlistValue(system_clock::now()));
        if (profileSent)
            defaults().set(OVUpdatePrefLastSystemProfileDateKey, PlistValue(system_clock::now()));
    } catch (const OVError& failure) {
        OVLog(1, "OVUpdate: the check dates could not be stored: %s", failure.what());
    }
}

} // namespace ov
