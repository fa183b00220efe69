// The update panel's status line and buttons for the state of the chosen update: what the panel
// shows while an update is not downloaded yet, downloading, downloaded, installing or installed.
//
// Any thread; plain values. Texts marked as fixed in the panel are not localized.
#pragma once

#include <memory>
#include <string>

namespace ov {

class OVUpdate;

enum class OVUpdatePanelState {
    none,               // no update chosen
    cannotBeDownloaded, // only a web page
    installing,
    installed,
    downloaded,
    downloading,
    notDownloaded,
};

struct OVUpdatePanelStatus {
    std::string statusText;
    bool statusRightAligned = false;
    std::string cancelTitle;
    bool cancelEnabled = true;
    std::string installTitle;
    bool installEnabled = true;
    bool progressShown = false; // shown and animating
};

// The state of `update` (none for null).
[[nodiscard]] OVUpdatePanelState OVUpdatePanelStateOf(const OVUpdate* update);

struct OVUpdatePanelStatusInput {
    OVUpdatePanelState state = OVUpdatePanelState::none;
    // The chosen update is on the pre-release track; its name is shown in the button titles.
    bool isPrerelease = false;
    std::string prereleaseName;
    // The running version is not newer than the chosen update.
    bool notOlder = true;
    bool allowsDownloadingInBackground = false;
    double downloadProgress = 0; // 0…1
};

[[nodiscard]] OVUpdatePanelStatus OVUpdatePanelStatusFor(const OVUpdatePanelStatusInput& input);

} // namespace ov
