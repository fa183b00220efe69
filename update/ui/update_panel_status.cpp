/*
 * Turns the condition of an update into the status text, button titles and button states of the
 * panel. OVUpdatePanelStateOf() first reduces the update's several flags to one state; the caller
 * puts that into an input together with track, age and progress, and OVUpdatePanelStatusFor() maps
 * it to what is shown. Neither function keeps anything between calls, so the caller repeats both
 * steps as the update moves on.
 */
#include "update/ui/update_panel_status.h"

#include "foundation/localized.h"
#include "update/update.h"

#include <cstdio>

namespace ov {

OVUpdatePanelState OVUpdatePanelStateOf(const OVUpdate* update) {
    if (!update)
        return OVUpdatePanelState::none;
    // The order of these checks decides when several flags hold: the first match wins.
    // Installation is tested before download, so an update that is both downloaded and installing
    // reads as installing.
    if (!update->canBeDownloaded())
        return OVUpdatePanelState::cannotBeDownloaded;
    if (update->isInstalling())
        return OVUpdatePanelState::installing;
    if (update->isInstalled())
        return OVUpdatePanelState::installed;
    if (update->isDownloaded())
        return OVUpdatePanelState::downloaded;
    if (update->isDownloading())
        return OVUpdatePanelState::downloading;
    return OVUpdatePanelState::notDownloaded;
}

OVUpdatePanelStatus OVUpdatePanelStatusFor(const OVUpdatePanelStatusInput& input) {
    const std::string notNow = localized("Not Now", "update panel");
    const std::string download = input.isPrerelease ? "Download " + input.prereleaseName
                                                    : localized("Download Update", "update panel");
    // The defaults are both buttons enabled, no progress and no text; the cases below set what
    // differs.
    OVUpdatePanelStatus status;
    switch (input.state) {
    case OVUpdatePanelState::none:
        status.cancelTitle = localized("Close", "update panel");
        status.installTitle = localized("Install", "update panel");
        status.installEnabled = false;
        break;
    case OVUpdatePanelState::cannotBeDownloaded:
        status.cancelTitle = notNow;
        status.installTitle = localized("Show Update", "update panel");
        break;
    // Both buttons are disabled, so a running installation can't be cancelled or started again
    // from here.
    case OVUpdatePanelState::installing:
        status.statusText = localized("Installing", "update panel");
        status.cancelTitle = localized("Cancel", "update panel");
        status.cancelEnabled = false;
        status.installTitle = localized("Install", "update panel");
        status.installEnabled = false;
        status.progressShown = true;
        break;
    // Cancel stays disabled after installing, which leaves restarting as the one button to press.
    case OVUpdatePanelState::installed:
        status.statusText = localized("Installed", "update panel");
        status.cancelTitle = localized("Cancel", "update panel");
        status.cancelEnabled = false;
        status.installTitle = localized("Restart", "update panel");
        break;
    case OVUpdatePanelState::downloaded:
        status.statusText = localized("Downloaded", "update panel");
        status.cancelTitle = notNow;
        // Age is tested before track, so an older pre-release reads "Install Old Version" and not
        // "Install" with the track's name.
        status.installTitle = !input.notOlder ? localized("Install Old Version", "update panel")
                              : input.isPrerelease
                                  ? "Install " + input.prereleaseName
                                  : localized("Install & Relaunch", "update panel");
        break;
    case OVUpdatePanelState::downloading: {
        char percent[32];
        // Progress is a fraction: 0.4567 becomes "45.7%". snprintf cuts off anything beyond the
        // buffer.
        std::snprintf(percent, sizeof percent, "%.1f%%", input.downloadProgress * 100.0);
        status.statusText =
            std::string(percent) + " " + localized("downloaded", "update panel") + "…";
        status.statusRightAligned = true;
        status.cancelTitle = localized("Cancel", "update panel");
        // If the download may go on in the background, the button stays enabled to let the user
        // leave; otherwise it keeps its download title but is disabled while the transfer runs.
        if (input.allowsDownloadingInBackground) {
            status.installTitle = localized("Install Later", "update panel");
        } else {
            status.installTitle = download;
            status.installEnabled = false;
        }
        status.progressShown = true;
        break;
    }
    case OVUpdatePanelState::notDownloaded:
        status.cancelTitle = notNow;
        status.installTitle =
            input.notOlder ? download : localized("Download Old Version", "update panel");
        break;
    }
    return status;
}

} // namespace ov
