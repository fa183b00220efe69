/*
 * Connects the shared updater to the application's update windows and to an optional delegate. A
 * check ends in setFeed(), which picks the tracks, the recommended update and the posts;
 * checkingDidReceiveFeed() then decides what the user sees. Feeds that the updater reports to its
 * delegate reach setFeed() too, by way of updaterDidCheckForUpdate(). Work is put off through the
 * main queue, and each such task holds a copy of the shared m_alive flag and tests it before
 * touching the controller, which may be gone by then. The controller is destroyed, and most of its
 * entry points are called, on the main thread.
 */
#include "update/standard_update_controller.h"

#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"
#include "logging/ov_log.h"
#include "update/update_app_mover.h"
#include "update/update_feed.h"
#include "update/update_host.h"

namespace ov {

OVStandardUpdateController::OVStandardUpdateController(OVUpdateControllerWindows& windows,
                                                       bool cannotUpdateHere)
    : m_windows(windows), m_status(cannotUpdateHere ? kStatusCannotUpdateHere : 0) {}

// Clearing the flag makes tasks still waiting on the main queue return without using this object.
OVStandardUpdateController::~OVStandardUpdateController() {
    OV_ASSERT_MAIN_THREAD();
    *m_alive = false;
    // Another controller may have made itself the delegate since setup(), and its registration
    // must stay.
    if (OVUpdater::sharedUpdater().delegate() == this)
        OVUpdater::sharedUpdater().setDelegate(nullptr);
}

void OVStandardUpdateController::setup(std::chrono::milliseconds firstCheckDelay) {
    OV_ASSERT_MAIN_THREAD();
    OVUpdater& updater = OVUpdater::sharedUpdater();
    updater.setDelegate(this);
    // Defaults only: a user who turned automatic checks off keeps them off.
    UserDefaults::standard().registerDefaults({
        {OVUpdatePrefAutomaticallyChecksForUpdatesKey, true},
        {OVUpdatePrefUpdateCheckIntervalKey, 86400.0},
        {OVUpdatePrefSendsSystemProfileKey, true},
    });
    // The delegate and the defaults are in place by now; only the first automatic check is left
    // out where the application can't be updated.
    if (m_status & kStatusCannotUpdateHere)
        return;
    if (updater.automaticallyChecksForUpdates()) {
        MainQueue::postAfter(firstCheckDelay, [this, alive = m_alive] {
            // The first check shows no checking panel and no errors, but an update it finds is
            // shown.
            if (*alive)
                checkForUpdateAndShowChecking(false, true);
        });
    }
}

void OVStandardUpdateController::updateInterfaceForStatus() {
    if (m_delegate)
        m_delegate->updateInterfaceForUpdateControllerStatus(*this);
}

void OVStandardUpdateController::checkForUpdateAndShowChecking(bool showChecking, bool showUpdate) {
    OV_ASSERT_MAIN_THREAD();
    if (complainIfInReadOnlyVolume())
        return;
    // Must be read before the new check starts, since starting it may change the answer. It is
    // used at the end to avoid opening a second panel over one that is already up.
    const bool wasChecking = OVUpdater::sharedUpdater().isChecking();
    m_status |= kStatusChecking;
    updateInterfaceForStatus();
    OVUpdater::sharedUpdater().checkForUpdate(
        [this, alive = m_alive, showChecking, showUpdate](const std::shared_ptr<OVUpdateFeed>& feed,
                                                          const std::optional<OVError>& error) {
            // The panel stays up at least a second, so it does not flash.
            MainQueue::postAfter(showChecking ? std::chrono::seconds(1) : std::chrono::seconds(0),
                                 [this, alive, feed, error, showChecking, showUpdate] {
                                     if (!*alive)
                                         return;
                                     const bool panelVisible = m_windows.isCheckingPanelVisible();
                                     // The status is cleared on success and failure alike, before
                                     // any window is shown, so the interface does not go on saying
                                     // that a check is running.
                                     m_status &= ~kStatusChecking;
                                     updateInterfaceForStatus();
                                     // A feed takes precedence: an error that comes along with one
                                     // is not shown.
                                     if (feed) {
                                         setFeed(feed);
                                         checkingDidReceiveFeed(showChecking, showUpdate);
                                         return;
                                     }
                                     if (panelVisible)
                                         m_windows.closeCheckingPanel();
                                     // A check made without the panel fails silently.
                                     if (showChecking && error)
                                         m_windows.presentError(*error, false);
                                 });
        });
    if (showChecking && !(wasChecking && m_windows.isCheckingPanelVisible()))
        m_windows.runCheckingPanel();
}

// Expects setFeed() to have run, since m_bestUpdate decides between offering an update and saying
// there is none.
void OVStandardUpdateController::checkingDidReceiveFeed(bool showChecking, bool showUpdate) {
    OV_ASSERT_MAIN_THREAD();
    if (m_bestUpdate) {
        if (m_windows.isCheckingPanelVisible())
            m_windows.closeCheckingPanel();
        if (showUpdate)
            showBestUpdateInPanel();
        return;
    }
    updateInterfaceForStatus();
    const std::string name = OVUpdateHost::host().name();
    // The caller wants nothing shown about updates, so at most an open panel is closed.
    if (!showUpdate) {
        if (m_windows.isCheckingPanelVisible())
            m_windows.closeCheckingPanel();
    } else if (m_windows.isCheckingPanelVisible()) {
        m_windows.showUpToDateInCheckingPanel();
    } else if (showChecking) {
        // The checking panel was asked for but is no longer up, so the answer comes as an alert.
        // With `showChecking` false this branch is skipped and a background check without an
        // update stays quiet.
        m_windows.showAlert(name + " is up to date!",
                            "You are running the latest version of " + name + ".");
    }
}

void OVStandardUpdateController::setFeed(const std::shared_ptr<OVUpdateFeed>& feed) {
    m_feed = feed;
    // Gives null both for no name and for a name the feed does not have, so the callers below need
    // no check of their own.
    const auto trackNamed =
        [&](const std::optional<std::string>& name) -> std::shared_ptr<OVUpdateTrack> {
        if (!name)
            return nullptr;
        const auto found = feed->tracks().find(*name);
        return found == feed->tracks().end() ? nullptr : found->second;
    };
    m_releaseTrack = trackNamed(
        m_delegate ? m_delegate->updaterReleaseTrackName(*this).value_or("release") : "release");
    m_prereleaseTrack =
        trackNamed(m_delegate ? m_delegate->updaterPrereleaseTrackName(*this).value_or("prerelease")
                              : "prerelease");
    std::optional<std::string> preferred =
        m_delegate ? m_delegate->updaterPreferredTrackName(*this) : std::nullopt;
    // A name from the delegate is used as it is, even if the feed has no such track; the fallback
    // is only for no name at all. With a release version running and a feed that has only a
    // prerelease track, `first` is null and the prerelease track is chosen.
    if (!preferred) {
        const bool release = !m_delegate || m_delegate->updaterIsRunningInReleaseVersion(*this);
        const auto& first = release ? m_releaseTrack : m_prereleaseTrack;
        const auto& second = release ? m_prereleaseTrack : m_releaseTrack;
        if (first)
            preferred = first->name();
        else if (second)
            preferred = second->name();
    }
    // A feed without either track has nothing to recommend.
    m_trackWithBestUpdate = trackNamed(preferred);
    const auto recommended =
        m_trackWithBestUpdate ? m_trackWithBestUpdate->recommendedUpdate() : nullptr;
    OVLog(6, "Recommended update is: %s", recommended ? recommended->version.c_str() : "(none)");
    // An equal update from a newer feed keeps the object, with its download state.
    if (recommended != m_bestUpdate &&
        !(recommended && m_bestUpdate && recommended->isEqual(*m_bestUpdate)))
        setBestUpdate(recommended);
    // Posts are shown in a later turn of the main queue, after setFeed() has returned. The list
    // for quitting is taken after that, when the posts just shown may already be marked as
    // handled.
    MainQueue::post([this, alive = m_alive] {
        if (!*alive)
            return;
        displayPostsWithDisplayTime(OVUpdatePostDisplayTimeDefault);
        m_atQuitPosts = postsWithDisplayTime(OVUpdatePostDisplayTimeAtQuit);
    });
    updateInterfaceForStatus();
}

void OVStandardUpdateController::setBestUpdate(const std::shared_ptr<OVUpdate>& update) {
    m_bestUpdate = update;
    updateInterfaceForStatus();
    // An automatic download starts only for an update that is neither downloaded nor being
    // downloaded, can be downloaded and is not excluded. Without these tests, a repeated call
    // could start the same download again.
    if (update && OVUpdater::sharedUpdater().automaticallyDownloadsUpdates() &&
        !update->isDownloaded() && !update->isDownloading() && update->canBeDownloaded() &&
        !update->excludeFromAutoDownloading) {
        // The task holds the update itself, so it downloads this one even if m_bestUpdate has
        // changed in the meantime.
        MainQueue::post([this, alive = m_alive, update] {
            if (!*alive)
                return;
            update->downloadWithProgress({}, [this, alive](const std::optional<OVError>& error) {
                if (!*alive || !error)
                    return;
                m_windows.presentError(*error, true);
            });
        });
    }
}

void OVStandardUpdateController::showBestUpdateInPanel() {
    if (!m_bestUpdate)
        return;
    // Without a delegate the application counts as a release version, as in setFeed().
    m_windows.showUpdatePanel(m_releaseTrack, m_prereleaseTrack, m_bestUpdate,
                              !m_delegate || m_delegate->updaterIsRunningInReleaseVersion(*this));
}

// True means that the caller must stop, whatever the user goes on to answer. The answer arrives in
// a callback that holds nothing of this object, so it may come after the controller is gone.
bool OVStandardUpdateController::complainIfInReadOnlyVolume() {
    if (!(m_status & kStatusCannotUpdateHere))
        return false;
    const std::string name = OVUpdateHost::host().name();
    // The name is that of the folder holding the bundle: /media/disk/App.app gives "disk".
    const std::string volume =
        " named \"" + OVUpdateHost::host().bundle().bundlePath().parent_path().filename().string() +
        "\"";
    m_windows.confirmMoveFromReadOnlyVolume(
        name + " is in a read-only volume and cannot be updated.",
        "This copy of " + name + " is in a read-only volume" + volume + ". Copy " + name +
            " out of the read-only volume into your Applications folder, and then relaunch " +
            name + " from there.",
        [](bool move) {
            if (move)
                OVUpdateAppMover::moveToApplicationsFolderWithoutAsking();
        });
    return true;
}

std::optional<PlistValue::Dictionary>
OVStandardUpdateController::feedParametersForUpdater(OVUpdater&) {
    OV_ASSERT_MAIN_THREAD();
    // The result is a dictionary even without a delegate, then an empty one, and never nullopt.
    PlistValue::Dictionary parameters;
    if (m_delegate) {
        if (auto extra = m_delegate->feedParametersForUpdating(*this))
            parameters = std::move(*extra);
    }
    return parameters;
}

void OVStandardUpdateController::updaterDidCheckForUpdate(OVUpdater&,
                                                          const std::shared_ptr<OVUpdateFeed>& feed,
                                                          const std::optional<OVError>&) {
    OV_ASSERT_MAIN_THREAD();
    // Put off so that the updater's call returns before the feed is handled. Without a feed, what
    // is known from the last one is kept, but the delegate still hears that a check has ended.
    MainQueue::post([this, alive = m_alive, feed] {
        if (!*alive)
            return;
        if (feed)
            setFeed(feed);
        if (m_delegate)
            m_delegate->updaterDidCheckForUpdates(*this);
    });
}

OVUpdatePostList OVStandardUpdateController::postsWithDisplayTime(unsigned displayTime) const {
    if (!m_trackWithBestUpdate)
        return {};
    OVUpdatePostList posts = m_trackWithBestUpdate->unhandledPostsWithDisplayTime(displayTime);
    // The delegate's method takes a controller that is not const, hence the cast in this const
    // method. Without a delegate, or when it gives no conditions, the posts are returned
    // unfiltered.
    const auto current = m_delegate ? m_delegate->currentConditionsForUpdating(
                                          const_cast<OVStandardUpdateController&>(*this))
                                    : std::nullopt;
    if (!current)
        return posts;
    OVUpdatePostList passing;
    for (const auto& post : posts) {
        if (OVUpdateConditionLaunchSatisfied(post->conditions.launch, current->launch))
            passing.push_back(post);
    }
    return passing;
}

bool OVStandardUpdateController::hasPostsToShowAtQuit() const {
    OV_ASSERT_MAIN_THREAD();
    return !postsWithDisplayTime(OVUpdatePostDisplayTimeAtQuit).empty();
}

bool OVStandardUpdateController::hasPostsToShowPassively() const {
    OV_ASSERT_MAIN_THREAD();
    return !postsWithDisplayTime(OVUpdatePostDisplayTimePassive).empty();
}

// Shown posts count as handled unless the reader asked to see them again later.
bool OVStandardUpdateController::displayPostsWithDisplayTime(unsigned displayTime) {
    const OVUpdatePostList posts = postsWithDisplayTime(displayTime);
    if (posts.empty())
        return false;
    // An answer of 1 is the wish to see the posts again, so they stay unhandled and will be found
    // by the next call.
    if (m_windows.showPosts(posts, displayTime == OVUpdatePostDisplayTimeAtQuit) != 1)
        m_trackWithBestUpdate->updatePostsCheckInfoToHandlePosts(posts);
    return true;
}

bool OVStandardUpdateController::showPostsAtQuit() {
    OV_ASSERT_MAIN_THREAD();
    // The list prepared by setFeed() is used first; it is empty before the first feed, and again
    // after each showing.
    if (m_atQuitPosts.empty())
        m_atQuitPosts = postsWithDisplayTime(OVUpdatePostDisplayTimeAtQuit);
    // The prepared list can outlast its track, because a new feed may clear the track before the
    // list is renewed.
    if (m_atQuitPosts.empty() || !m_trackWithBestUpdate)
        return false;
    if (m_windows.showPosts(m_atQuitPosts, true) != 1)
        m_trackWithBestUpdate->updatePostsCheckInfoToHandlePosts(m_atQuitPosts);
    // Cleared even if the reader wants the posts again: they are still unhandled, so the next call
    // gathers them anew.
    m_atQuitPosts.clear();
    return true;
}

bool OVStandardUpdateController::showPostsPassively() {
    OV_ASSERT_MAIN_THREAD();
    return displayPostsWithDisplayTime(OVUpdatePostDisplayTimePassive);
}

} // namespace ov
