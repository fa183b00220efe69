/*
 * Holds the tracks, names and flags handed to fill() and derives from them the lists and wording
 * of an update window. fill() has to come first: it picks the display mode, builds the displayed
 * list and sets the chosen update. That list is a copy, rebuilt by setDisplayMode(), while
 * sections(), texts(), cell() and statusInput() work their answers out at each call, so a caller
 * asks again after the mode or the choice has changed. Versions are ranked by the shared updater's
 * comparator, and tracks are told apart by name.
 */
#include "update/ui/update_panel_model.h"

#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "update/update.h"
#include "update/update_host.h"
#include "update/updater.h"
#include "update/version_comparison.h"

#include <QString>
#include <algorithm>
#include <cassert>

namespace ov {

namespace {

// Wraps the shared updater's comparator. Callers read OVOrderedDescending as "a is newer than b",
// so swapping the arguments reverses the meaning.
int compare(const std::string& a, const std::string& b) {
    return OVUpdater::sharedUpdater().versionComparator()(a, b);
}

// Ignores case, so an update marked "beta" belongs to a track named "Beta".
bool sameTrack(const std::string& updateTrack, const std::string& trackName) {
    return QString::fromStdString(updateTrack)
               .compare(QString::fromStdString(trackName), Qt::CaseInsensitive) == 0;
}

void append(OVUpdateList& to, const OVUpdateList& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

OVUpdatePanelRunningApplication OVUpdatePanelRunningApplication::fromHost() {
    const OVUpdateHost& host = OVUpdateHost::host();
    return {host.name(), host.version(), host.displayVersion()};
}

OVUpdatePanelModel::OVUpdatePanelModel(OVUpdatePanelRunningApplication running)
    : m_running(std::move(running)) {}

// The asserts vanish in builds with NDEBUG, so callers must themselves pass at least one track and
// a display name for each track given. A null recommended update is allowed and leaves nothing
// chosen.
void OVUpdatePanelModel::fill(std::shared_ptr<OVUpdateTrack> releaseTrack,
                              std::string releaseDisplayName,
                              std::shared_ptr<OVUpdateTrack> prereleaseTrack,
                              std::string prereleaseDisplayName, bool showingOnlyNewUpdates,
                              bool forcesShowingAllUpdates,
                              std::shared_ptr<OVUpdate> recommendedUpdate,
                              bool runningVersionIsRelease) {
    OV_ASSERT_MAIN_THREAD();
    assert((releaseTrack || prereleaseTrack) && "releaseTrack || prereleaseTrack");
    assert((!releaseTrack || !releaseDisplayName.empty()) && "releaseUpdateDisplayName");
    assert((!prereleaseTrack || !prereleaseDisplayName.empty()) && "prereleaseUpdateDisplayName");
    // An empty pre-release track beside a release track is dropped, so hasBothTracks() and the
    // pop-up don't offer it. When it is the sole track it stays, which keeps the rule that at
    // least one track is set.
    if (releaseTrack && prereleaseTrack && prereleaseTrack->allUpdates().empty())
        prereleaseTrack = nullptr;
    // The track and name parameters are empty once moved, so the mode choice below has to test the
    // members.
    m_releaseTrack = std::move(releaseTrack);
    m_prereleaseTrack = std::move(prereleaseTrack);
    m_releaseName = std::move(releaseDisplayName);
    m_prereleaseName = std::move(prereleaseDisplayName);
    m_runningIsRelease = runningVersionIsRelease;
    // Recorded as a flag because m_chosen may later change through setChosenUpdate() and no longer
    // tell how the panel started.
    m_startedWithRecommended = recommendedUpdate != nullptr;
    m_forcesShowingAll = forcesShowingAllUpdates;

    using Mode = OVUpdatePanelDisplayMode;
    // A recommendation or the new-only wish wins over the rest. Otherwise a running release with
    // both tracks gets all, the same with a release track alone gets allRelease, and a running
    // pre-release with both tracks gets allPrerelease.
    if (recommendedUpdate || showingOnlyNewUpdates)
        m_displayMode = Mode::newUpdates;
    else if (!m_releaseTrack)
        // Listing all release versions without a release track would list nothing.
        m_displayMode = Mode::allPrerelease;
    else if (runningVersionIsRelease || !m_prereleaseTrack)
        m_displayMode = m_prereleaseTrack ? Mode::all : Mode::allRelease;
    else
        m_displayMode = Mode::allPrerelease;
    // Needs the tracks and the mode set above, since updatesForMode() reads the tracks from the
    // members.
    m_displayedUpdates = updatesForMode(m_displayMode);
    m_chosen = std::move(recommendedUpdate);
}

// Leaves the chosen update as it is, even when the new mode doesn't list it; texts() and
// statusInput() go on describing it.
void OVUpdatePanelModel::setDisplayMode(OVUpdatePanelDisplayMode mode) {
    OV_ASSERT_MAIN_THREAD();
    m_displayMode = mode;
    m_displayedUpdates = updatesForMode(mode);
}

// A missing track adds nothing, so the result may be empty. Updates are not merged across tracks:
// a version on both appears twice.
OVUpdateList OVUpdatePanelModel::updatesForMode(OVUpdatePanelDisplayMode mode) const {
    OVUpdateList updates;
    const bool release = m_releaseTrack != nullptr;
    const bool prerelease = m_prereleaseTrack != nullptr;
    switch (mode) {
    case OVUpdatePanelDisplayMode::newUpdates:
        if (release)
            append(updates, m_releaseTrack->relevantUpdates());
        if (prerelease)
            append(updates, m_prereleaseTrack->relevantUpdates());
        break;
    case OVUpdatePanelDisplayMode::allRelease:
        if (release)
            append(updates, m_releaseTrack->allUpdates());
        break;
    case OVUpdatePanelDisplayMode::allPrerelease:
        if (prerelease)
            append(updates, m_prereleaseTrack->allUpdates());
        break;
    case OVUpdatePanelDisplayMode::all:
        if (release)
            append(updates, m_releaseTrack->allUpdates());
        if (prerelease)
            append(updates, m_prereleaseTrack->allUpdates());
        break;
    }
    // Sorting newest first must be stable: releases were appended first, so among equal versions
    // the release stays ahead. Release 200 with pre-releases 210 and 200 gives pre-release 210,
    // release 200, pre-release 200, if the comparator ranks builds by number.
    std::stable_sort(updates.begin(), updates.end(), [](const auto& a, const auto& b) {
        return compare(a->version, b->version) == OVOrderedDescending;
    });
    return updates;
}

std::vector<OVUpdatePanelSection> OVUpdatePanelModel::sections() const {
    OVUpdatePanelSection fresh{localized("New Updates", "update panel"), {}};
    OVUpdatePanelSection installed{localized("Installed Version", "update panel"), {}};
    OVUpdatePanelSection older{localized("Older Versions", "update panel"), {}};
    // The displayed list is already sorted, so each section stays newest first. An update equal to
    // the running version replaces an earlier one, leaving a single installed row; when both
    // tracks carry that version, the pre-release entry comes later and is the one kept.
    for (const auto& update : m_displayedUpdates) {
        const int order = compare(update->version, m_running.version);
        if (order == OVOrderedDescending)
            fresh.updates.push_back(update);
        else if (order == OVOrderedSame)
            installed.updates = {update};
        else
            older.updates.push_back(update);
    }
    // The section of new updates goes in even when empty, so the result has at least one section
    // and the first is the new one.
    std::vector<OVUpdatePanelSection> sections{std::move(fresh)};
    if (!installed.updates.empty())
        sections.push_back(std::move(installed));
    if (!older.updates.empty())
        sections.push_back(std::move(older));
    return sections;
}

// Null clears the choice. Nothing checks that the update is listed or on either track.
void OVUpdatePanelModel::setChosenUpdate(std::shared_ptr<OVUpdate> update) {
    OV_ASSERT_MAIN_THREAD();
    m_chosen = std::move(update);
}

// Running 2.1 (build 100) with 2.1 (build 105) chosen gives true, as "2.1" alone would name both.
// With nothing chosen it is false.
bool OVUpdatePanelModel::needsToShowBuildNumbersForDisambiguation() const {
    return m_chosen && m_chosen->displayVersion == m_running.displayVersion;
}

// Goes by the track's name, not by looking the update up in its list. Without a pre-release track
// the answer is false, so an update can be neither pre-release nor release.
bool OVUpdatePanelModel::isPrerelease(const OVUpdate& update) const {
    return m_prereleaseTrack && sameTrack(update.trackName, m_prereleaseTrack->name());
}

bool OVUpdatePanelModel::isRelease(const OVUpdate& update) const {
    return m_releaseTrack && sameTrack(update.trackName, m_releaseTrack->name());
}

// Asks the tracks themselves, not the displayed list, so the count doesn't depend on the display
// mode. Updates that cannot be downloaded are left out.
int OVUpdatePanelModel::pendingDownloadableUpdateCount() const {
    int count = 0;
    const auto countIn = [&](const std::shared_ptr<OVUpdateTrack>& track) {
        if (!track)
            return;
        for (const auto& update : track->relevantUpdates())
            count += update->canBeDownloaded() ? 1 : 0;
    };
    countIn(m_releaseTrack);
    if (!m_runningIsRelease)
        countIn(m_prereleaseTrack);
    return count;
}

std::shared_ptr<OVUpdate> OVUpdatePanelModel::newestAvailableUpdate() const {
    // Takes the first relevant update as the track's newest, which relies on the track listing
    // newest first. An absent or empty track gives null.
    const auto firstRelevant = [](const std::shared_ptr<OVUpdateTrack>& track) {
        return track && !track->relevantUpdates().empty() ? track->relevantUpdates().front()
                                                          : nullptr;
    };
    const auto release = firstRelevant(m_releaseTrack);
    const auto prerelease = firstRelevant(m_prereleaseTrack);
    std::shared_ptr<OVUpdate> newest = release ? release : prerelease;
    // Between two candidates the pre-release is taken unless the release is newer.
    if (release && prerelease)
        newest = OVUpdater::isVersionNewerThanVersion(release->version, prerelease->version)
                     ? release
                     : prerelease;
    // Relevant updates may include one that is no newer than the running build; this check keeps
    // texts() from announcing it.
    if (newest && compare(newest->version, m_running.version) == OVOrderedDescending)
        return newest;
    return nullptr;
}

// Used for the running and the chosen version alike, so a sentence naming both shows two builds or
// two display versions, not a mix.
std::string OVUpdatePanelModel::versionWord(const std::string& version,
                                            const std::string& displayVersion) const {
    return needsToShowBuildNumbersForDisambiguation() ? version : displayVersion;
}

OVUpdatePanelTexts OVUpdatePanelModel::texts() const {
    using Mode = OVUpdatePanelDisplayMode;
    OVUpdatePanelTexts texts;
    const bool bothTracks = hasBothTracks();
    const std::size_t count = m_displayedUpdates.size();
    const std::string& name = m_running.name;
    const std::string runningWord = versionWord(m_running.version, m_running.displayVersion);

    // One track with a single update leaves nothing to pick from, so the list is hidden; a second
    // update, a second track or the forcing flag brings it back.
    texts.listHidden = !m_forcesShowingAll && !bothTracks && count < 2;
    if (count == 0)
        texts.noUpdates = m_displayMode == Mode::newUpdates
                              ? localized("No New Updates Available", "update panel")
                              : localized("No Updates Available", "update panel");
    // Left out when exactly one update is listed. It does appear with an empty list, because the
    // choice outlasts a change of mode.
    if (m_chosen && count != 1)
        texts.installVersion = localized("Version %s will be installed.", "update panel",
                                         m_chosen->displayVersion.c_str());
    // Being one update behind gets no sentence; the wording is plural and starts at two.
    if (const int behind = pendingDownloadableUpdateCount(); behind >= 2)
        texts.secondary = "You are " + std::to_string(behind) + " updates behind.";

    // Each item carries its mode, since its position varies with the tracks present and doesn't
    // match the enum's values. The default item after the first has an empty title and so acts as
    // the separator.
    texts.popupItems.push_back({localized("New Updates", "update panel"), Mode::newUpdates});
    texts.popupItems.push_back({});
    if (bothTracks)
        texts.popupItems.push_back({localized("All Versions", "update panel"), Mode::all});
    if (m_releaseTrack)
        texts.popupItems.push_back(
            {localized("All %s Versions", "update panel", m_releaseName.c_str()),
             Mode::allRelease});
    if (m_prereleaseTrack)
        texts.popupItems.push_back(
            {localized("All %s Versions", "update panel", m_prereleaseName.c_str()),
             Mode::allPrerelease});

    if (m_displayMode == Mode::newUpdates)
        texts.title = name + " Updates";
    else if (m_displayMode == Mode::allPrerelease)
        texts.title = m_prereleaseName + " Versions";
    else
        texts.title = name + " Versions";

    // An update from the other track comes first, even when something is chosen, and names both
    // tracks: "2.0 (Beta) is available. You are using 1.9 (Stable)." If the newest is on the
    // running version's own track, or there is none, the text depends on the chosen update
    // instead.
    const auto newest = newestAvailableUpdate();
    if (newest && isPrerelease(*newest) && m_runningIsRelease)
        texts.info = newest->displayVersion + " (" + m_prereleaseName +
                     ") is available. You are using " + m_running.displayVersion + " (" +
                     m_releaseName + ").";
    else if (newest && isRelease(*newest) && !m_runningIsRelease)
        texts.info = newest->displayVersion + " (" + m_releaseName +
                     ") is available. You are using " + m_running.displayVersion + " (" +
                     m_prereleaseName + ").";
    else if (m_chosen)
        texts.info = "You are running " + name + " " + runningWord + ". Version " +
                     versionWord(m_chosen->version, m_chosen->displayVersion) +
                     " is now available.";
    else
        texts.info = "You are running " + name + " " + runningWord + ".";

    // Upper-casing goes through QString so that accented or non-Latin letters in the track's name
    // change too; working on the UTF-8 bytes would miss them.
    if (m_chosen && isPrerelease(*m_chosen))
        texts.prerelease =
            QString::fromStdString(m_prereleaseName + " versions are a work in progress.\nPlease "
                                                      "report any issues you encounter.")
                .toUpper()
                .toStdString();
    return texts;
}

OVUpdatePanelCell OVUpdatePanelModel::cell(const OVUpdate& update) const {
    using Mode = OVUpdatePanelDisplayMode;
    OVUpdatePanelCell cell;
    cell.kind = update.isMajorVersion()   ? OVUpdatePanelVersionKind::major
                : update.isMinorVersion() ? OVUpdatePanelVersionKind::minor
                                          : OVUpdatePanelVersionKind::patch;
    // Compares addresses, so callers must pass the object held by the model's lists; a copy with
    // the same version would not show as chosen.
    cell.chosen = m_chosen.get() == &update;
    cell.installed = update.version == m_running.version;
    // Chosen wins over installed when a row is both.
    if (cell.chosen)
        cell.statusLabel = localized("Chosen", "update panel");
    else if (cell.installed)
        cell.statusLabel = localized("Installed", "update panel");
    // In allRelease the rows come from one track, so a label would say the same on each.
    const bool trackShown =
        m_displayMode == Mode::allPrerelease || m_displayMode == Mode::all ||
        (m_displayMode == Mode::newUpdates && m_releaseTrack && m_prereleaseTrack);
    if (trackShown)
        cell.trackLabel = isRelease(update) ? m_releaseName : m_prereleaseName;
    cell.text = cell.installed
                    ? update.displayVersion + " (" + localized("Installed", "update panel") + ")"
                    : update.displayVersion;
    cell.bold = cell.kind == OVUpdatePanelVersionKind::major;
    // Depends on the chosen update, not on this row, so either all rows show their build or none
    // does.
    if (needsToShowBuildNumbersForDisambiguation())
        cell.buildLabel = "Build " + update.version;
    cell.date = update.date();
    // After setDidChooseToInstall() no row offers the button, which fixes the choice while the
    // update is being fetched or installed.
    cell.chooseButtonShown = !cell.installed && !m_didChooseToInstall && !cell.chosen;
    return cell;
}

// With nothing chosen the input keeps its defaults: state none, not older, progress 0.
OVUpdatePanelStatusInput OVUpdatePanelModel::statusInput(bool allowsDownloadingInBackground) const {
    OVUpdatePanelStatusInput input;
    input.state = OVUpdatePanelStateOf(m_chosen.get());
    if (m_chosen) {
        input.isPrerelease = isPrerelease(*m_chosen);
        // The running version is the first argument: if it ranks above the chosen one the result
        // is descending and notOlder is false. Equal versions count as not older.
        input.notOlder = compare(m_running.version, m_chosen->version) != OVOrderedDescending;
        input.downloadProgress = m_chosen->downloadProgress();
    }
    input.prereleaseName = m_prereleaseName;
    input.allowsDownloadingInBackground = allowsDownloadingInBackground;
    return input;
}

} // namespace ov
