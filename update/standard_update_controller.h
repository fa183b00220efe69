// What a host application creates to get updates: configures the shared updater and becomes its
// delegate, runs the first check shortly after launch, runs the user's checks with or without the
// checking panel, picks the update to recommend from the feed, downloads it in the background when
// the user allows that, complains when the host cannot be updated where it runs, and shows the
// feed's news posts (when the feed arrives, passively, or at quit).
//
// The windows are behind OVUpdateControllerWindows, so the controller runs and tests without a
// display; the application supplies the Qt windows.
//
// Main thread only: setup(), the checks, the post showings, the updater callbacks and the
// destructor assert it in debug builds. Nothing throws: errors of checks the user asked for go to
// the windows' presentError(); errors of automatic checks are dropped.
#pragma once

#include "foundation/plist_value.h"
#include "update/update_item.h"
#include "update/update_track.h"
#include "update/updater.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class OVStandardUpdateController;

class OVStandardUpdateControllerDelegate {
public:
    virtual ~OVStandardUpdateControllerDelegate() = default;
    virtual bool updaterIsRunningInReleaseVersion(OVStandardUpdateController&) = 0;
    virtual std::optional<OVUpdateCurrentConditions>
    currentConditionsForUpdating(OVStandardUpdateController&) = 0;
    virtual void updateInterfaceForUpdateControllerStatus(OVStandardUpdateController&) = 0;
    virtual std::optional<std::string> updaterReleaseTrackName(OVStandardUpdateController&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> updaterPrereleaseTrackName(OVStandardUpdateController&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> updaterPreferredTrackName(OVStandardUpdateController&) {
        return std::nullopt;
    }
    virtual std::optional<PlistValue::Dictionary>
    feedParametersForUpdating(OVStandardUpdateController&) {
        return std::nullopt;
    }
    virtual void updaterDidCheckForUpdates(OVStandardUpdateController&) {}
};

// The windows the controller drives.
class OVUpdateControllerWindows {
public:
    virtual ~OVUpdateControllerWindows() = default;
    // Runs the checking panel modally; answers how it ended (0 closed, 1 first button, 2 second).
    virtual int runCheckingPanel() = 0;
    [[nodiscard]] virtual bool isCheckingPanelVisible() const = 0;
    virtual void closeCheckingPanel() = 0;
    virtual void showUpToDateInCheckingPanel() = 0;
    virtual void showAlert(const std::string& message, const std::string& informativeText) = 0;
    // `offerSupportEmail`: the presenter offers to e-mail support (a failed automatic download).
    virtual void presentError(const OVError& error, bool offerSupportEmail) = 0;
    // Shows (or brings forward) the update panel with the tracks and the recommended update.
    virtual void showUpdatePanel(const std::shared_ptr<OVUpdateTrack>& releaseTrack,
                                 const std::shared_ptr<OVUpdateTrack>& prereleaseTrack,
                                 const std::shared_ptr<OVUpdate>& recommended,
                                 bool runningVersionIsRelease) = 0;
    // Shows the posts modally ("Quit" instead of "Close" at quit); answers 1 when the reader
    // asked to be reminded later, else 0.
    virtual int showPosts(const OVUpdatePostList& posts, bool atQuit) = 0;
    // The complaint that the host cannot be updated where it runs. Returns at once; `answered`
    // learns whether the user chose "Move to Applications Folder".
    virtual void confirmMoveFromReadOnlyVolume(const std::string& message,
                                               const std::string& informativeText,
                                               std::function<void(bool move)> answered) = 0;
};

class OVStandardUpdateController : public OVUpdaterDelegate {
public:
    static constexpr long kStatusCannotUpdateHere = 1;
    static constexpr long kStatusChecking = 2;

    // `cannotUpdateHere`: the host runs from a read-only volume (decided by the caller).
    OVStandardUpdateController(OVUpdateControllerWindows& windows, bool cannotUpdateHere);
    ~OVStandardUpdateController() override;

    void setDelegate(OVStandardUpdateControllerDelegate* delegate) { m_delegate = delegate; }
    // Registers the update settings as defaults (what the user chose stays), becomes the
    // updater's delegate and, with automatic checks on, checks once after `firstCheckDelay`.
    void setup(std::chrono::milliseconds firstCheckDelay = std::chrono::seconds(5));

    void checkForUpdateAndShowChecking(bool showChecking, bool showUpdate);

    bool showPostsAtQuit();
    bool showPostsPassively();
    [[nodiscard]] bool hasPostsToShowAtQuit() const;
    [[nodiscard]] bool hasPostsToShowPassively() const;

    [[nodiscard]] long status() const { return m_status; }
    [[nodiscard]] const std::shared_ptr<OVUpdateFeed>& feed() const { return m_feed; }
    [[nodiscard]] const std::shared_ptr<OVUpdate>& bestUpdate() const { return m_bestUpdate; }
    [[nodiscard]] const std::shared_ptr<OVUpdateTrack>& trackWithBestUpdate() const {
        return m_trackWithBestUpdate;
    }
    [[nodiscard]] const std::shared_ptr<OVUpdateTrack>& releaseTrack() const {
        return m_releaseTrack;
    }
    [[nodiscard]] const std::shared_ptr<OVUpdateTrack>& prereleaseTrack() const {
        return m_prereleaseTrack;
    }

    // OVUpdaterDelegate
    std::optional<PlistValue::Dictionary> feedParametersForUpdater(OVUpdater&) override;
    void updaterDidCheckForUpdate(OVUpdater&, const std::shared_ptr<OVUpdateFeed>& feed,
                                  const std::optional<OVError>& error) override;

private:
    void setFeed(const std::shared_ptr<OVUpdateFeed>& feed);
    void setBestUpdate(const std::shared_ptr<OVUpdate>& update);
    void checkingDidReceiveFeed(bool showChecking, bool showUpdate);
    void showBestUpdateInPanel();
    bool complainIfInReadOnlyVolume();
    void updateInterfaceForStatus();
    OVUpdatePostList postsWithDisplayTime(unsigned displayTime) const;
    bool displayPostsWithDisplayTime(unsigned displayTime);

    OVUpdateControllerWindows& m_windows;
    OVStandardUpdateControllerDelegate* m_delegate = nullptr;
    long m_status = 0;
    std::shared_ptr<OVUpdateFeed> m_feed;
    std::shared_ptr<OVUpdate> m_bestUpdate;
    std::shared_ptr<OVUpdateTrack> m_trackWithBestUpdate;
    std::shared_ptr<OVUpdateTrack> m_releaseTrack;
    std::shared_ptr<OVUpdateTrack> m_prereleaseTrack;
    OVUpdatePostList m_atQuitPosts;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ov
