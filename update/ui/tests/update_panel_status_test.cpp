/*
 * Checks the mapping from an update's state and a few flags to the panel's status text, its two
 * buttons and its progress bar. The mapping is a plain function call, so each table row stands
 * alone and needs no window or model.
 */
#include "update/ui/update_panel_status.h"

#include <gtest/gtest.h>

namespace {

using ov::OVUpdatePanelState;
using ov::OVUpdatePanelStatusFor;

// The defaults describe a release update that is not older than the running version and does not
// download in the background, so a row spells out just what differs from that.
ov::OVUpdatePanelStatusInput input(OVUpdatePanelState state, bool prerelease = false,
                                   std::string name = {}, bool notOlder = true,
                                   bool background = false, double progress = 0) {
    ov::OVUpdatePanelStatusInput value;
    value.state = state;
    value.isPrerelease = prerelease;
    value.prereleaseName = std::move(name);
    value.notOlder = notOlder;
    value.allowsDownloadingInBackground = background;
    value.downloadProgress = progress;
    return value;
}

TEST(UpdatePanelStatus, StatusTextAndButtonsFollowTheChosenUpdatesState) {
    struct Case {
        const char* name;
        ov::OVUpdatePanelStatusInput input;
        const char* status;
        const char* cancel;
        bool cancelEnabled;
        const char* install;
        bool installEnabled;
        bool progress;
    };
    using S = OVUpdatePanelState;
    // The flags reach the titles in the downloaded and notDownloaded states: a pre-release puts
    // its own name after the verb, as in "Download Beta", and an older update puts "Old Version"
    // there. While downloading, the background flag decides instead: with it Install is enabled as
    // "Install Later", without it the button stays disabled. Progress is a fraction shown with one
    // decimal, so 0.4567 becomes 45.7%.
    const Case cases[] = {
        {"none", input(S::none), "", "Close", true, "Install", false, false},
        {"web page only", input(S::cannotBeDownloaded), "", "Not Now", true, "Show Update", true,
         false},
        {"installing", input(S::installing), "Installing", "Cancel", false, "Install", false, true},
        {"installed", input(S::installed), "Installed", "Cancel", false, "Restart", true, false},
        {"downloaded", input(S::downloaded), "Downloaded", "Not Now", true, "Install & Relaunch",
         true, false},
        {"downloaded pre-release", input(S::downloaded, true, "Pre-Release"), "Downloaded",
         "Not Now", true, "Install Pre-Release", true, false},
        {"downloaded older", input(S::downloaded, false, "", false), "Downloaded", "Not Now", true,
         "Install Old Version", true, false},
        {"downloading", input(S::downloading, false, "", true, false, 0.4567), "45.7% downloaded…",
         "Cancel", true, "Download Update", false, true},
        {"downloading in the background", input(S::downloading, true, "Beta", true, true, 1.0),
         "100.0% downloaded…", "Cancel", true, "Install Later", true, true},
        {"not downloaded", input(S::notDownloaded), "", "Not Now", true, "Download Update", true,
         false},
        {"not downloaded pre-release", input(S::notDownloaded, true, "Beta"), "", "Not Now", true,
         "Download Beta", true, false},
        {"not downloaded older", input(S::notDownloaded, false, "", false), "", "Not Now", true,
         "Download Old Version", true, false},
    };
    for (const Case& c : cases) {
        const auto status = OVUpdatePanelStatusFor(c.input);
        EXPECT_EQ(status.statusText, c.status) << c.name;
        // Alignment has no column in the table, because it follows from the state: right while
        // downloading, when the text is a changing percentage, and not right in the other states.
        EXPECT_EQ(status.statusRightAligned, c.input.state == S::downloading) << c.name;
        EXPECT_EQ(status.cancelTitle, c.cancel) << c.name;
        EXPECT_EQ(status.cancelEnabled, c.cancelEnabled) << c.name;
        EXPECT_EQ(status.installTitle, c.install) << c.name;
        EXPECT_EQ(status.installEnabled, c.installEnabled) << c.name;
        EXPECT_EQ(status.progressShown, c.progress) << c.name;
    }
}

} // namespace
