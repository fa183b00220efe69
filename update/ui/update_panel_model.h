// What the update panel shows, worked out from its two tracks and the chosen update: the
// versions listed in each display mode and their sections, the texts around the list, the
// contents of each row and the input of the status line. The panel's widgets only display it,
// so everything the user reads is testable without a window.
//
// GUI thread (it reads the shared updater's version comparator); fill() and the setters assert it
// in debug builds. Filling without a track, or
// without a display name for a given track, is a programming error (assertion).
#pragma once

#include "update/ui/update_panel_status.h"
#include "update/update_item.h"
#include "update/update_track.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

// Which versions the list shows; the values are the pop-up items' tags.
enum class OVUpdatePanelDisplayMode : unsigned {
    newUpdates = 0,
    allRelease = 1,
    allPrerelease = 2,
    all = 3,
};

// The running application as the panel names it.
struct OVUpdatePanelRunningApplication {
    std::string name;
    std::string version;        // the build
    std::string displayVersion; // the version users read
    [[nodiscard]] static OVUpdatePanelRunningApplication fromHost();
};

struct OVUpdatePanelSection {
    std::string title; // also the section's identity
    OVUpdateList updates;
};

struct OVUpdatePanelPopupItem {
    std::string title; // empty for the separator
    OVUpdatePanelDisplayMode mode = OVUpdatePanelDisplayMode::newUpdates;
    [[nodiscard]] bool isSeparator() const { return title.empty(); }
};

struct OVUpdatePanelTexts {
    std::string title;
    std::string info;
    std::optional<std::string> secondary;      // "You are … updates behind."
    std::optional<std::string> prerelease;     // the work-in-progress warning
    std::optional<std::string> installVersion; // "Version … will be installed."
    std::optional<std::string> noUpdates;
    bool listHidden = false; // with the display-mode pop-up
    std::vector<OVUpdatePanelPopupItem> popupItems;
};

enum class OVUpdatePanelVersionKind { major, minor, patch };

// One row of the list.
struct OVUpdatePanelCell {
    OVUpdatePanelVersionKind kind = OVUpdatePanelVersionKind::patch;
    std::string text;
    bool bold = false; // major versions; the others are semibold
    bool chosen = false;
    bool installed = false;
    std::string statusLabel; // "Chosen", "Installed" or empty (hidden)
    std::optional<std::string> trackLabel;
    std::optional<std::string> buildLabel;
    std::optional<OVDate> date;
    bool chooseButtonShown = false;
};

class OVUpdatePanelModel {
public:
    explicit OVUpdatePanelModel(
        OVUpdatePanelRunningApplication running = OVUpdatePanelRunningApplication::fromHost());

    // Fills the model; the recommended update, when given, becomes the chosen one.
    void fill(std::shared_ptr<OVUpdateTrack> releaseTrack, std::string releaseDisplayName,
              std::shared_ptr<OVUpdateTrack> prereleaseTrack, std::string prereleaseDisplayName,
              bool showingOnlyNewUpdates, bool forcesShowingAllUpdates,
              std::shared_ptr<OVUpdate> recommendedUpdate, bool runningVersionIsRelease);

    [[nodiscard]] OVUpdatePanelDisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(OVUpdatePanelDisplayMode mode);
    // Newest first.
    [[nodiscard]] const OVUpdateList& displayedUpdates() const { return m_displayedUpdates; }
    // "New Updates" always; "Installed Version" and "Older Versions" when they hold an update.
    [[nodiscard]] std::vector<OVUpdatePanelSection> sections() const;

    [[nodiscard]] const std::shared_ptr<OVUpdate>& chosenUpdate() const { return m_chosen; }
    void setChosenUpdate(std::shared_ptr<OVUpdate> update);
    // The chosen update has the running application's display version: builds tell them apart.
    [[nodiscard]] bool needsToShowBuildNumbersForDisambiguation() const;

    [[nodiscard]] bool didChooseToInstall() const { return m_didChooseToInstall; }
    void setDidChooseToInstall() { m_didChooseToInstall = true; }
    [[nodiscard]] bool startedWithRecommendedUpdate() const { return m_startedWithRecommended; }
    [[nodiscard]] bool isRunningVersionRelease() const { return m_runningIsRelease; }
    [[nodiscard]] const OVUpdatePanelRunningApplication& running() const { return m_running; }
    [[nodiscard]] const std::string& prereleaseDisplayName() const { return m_prereleaseName; }
    [[nodiscard]] bool hasBothTracks() const { return m_releaseTrack && m_prereleaseTrack; }

    [[nodiscard]] bool isPrerelease(const OVUpdate& update) const;
    [[nodiscard]] bool isRelease(const OVUpdate& update) const;
    // Downloadable relevant updates of the release track, and of the pre-release track when the
    // running version is a pre-release.
    [[nodiscard]] int pendingDownloadableUpdateCount() const;
    // The newest relevant update of either track, when it is newer than the running build.
    [[nodiscard]] std::shared_ptr<OVUpdate> newestAvailableUpdate() const;

    [[nodiscard]] OVUpdatePanelTexts texts() const;
    [[nodiscard]] OVUpdatePanelCell cell(const OVUpdate& update) const;
    [[nodiscard]] OVUpdatePanelStatusInput statusInput(bool allowsDownloadingInBackground) const;

private:
    [[nodiscard]] OVUpdateList updatesForMode(OVUpdatePanelDisplayMode mode) const;
    [[nodiscard]] std::string versionWord(const std::string& version,
                                          const std::string& displayVersion) const;

    OVUpdatePanelRunningApplication m_running;
    std::shared_ptr<OVUpdateTrack> m_releaseTrack;
    std::shared_ptr<OVUpdateTrack> m_prereleaseTrack;
    std::string m_releaseName;
    std::string m_prereleaseName;
    bool m_forcesShowingAll = false;
    bool m_startedWithRecommended = false;
    bool m_runningIsRelease = true;
    bool m_didChooseToInstall = false;
    OVUpdatePanelDisplayMode m_displayMode = OVUpdatePanelDisplayMode::newUpdates;
    OVUpdateList m_displayedUpdates;
    std::shared_ptr<OVUpdate> m_chosen;
};

} // namespace ov
