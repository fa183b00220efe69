/*
 * Drives the update panel's model without a window and compares the strings, modes and lists it
 * answers with. Small helpers build updates and tracks around a running build 100, fill() hands
 * them to the model with the recommended update and a few flags, and the tests then read modes,
 * sections, texts and cells back. The model keeps state: setDisplayMode(), setChosenUpdate() and
 * setDidChooseToInstall() change what later reads return, so the order of calls inside a test
 * matters. fill() comes first on each model, since it supplies the tracks that the other calls
 * work on.
 */
#include "update/ui/update_panel_model.h"
#include "update/update.h"
#include "update/update_track.h"
#include "update/updater.h"

#include <gtest/gtest.h>

namespace {

using ov::OVUpdate;
using ov::OVUpdateList;
using ov::OVUpdatePanelDisplayMode;
using ov::OVUpdatePanelModel;
using ov::OVUpdateTrack;
using Mode = OVUpdatePanelDisplayMode;

// Sets one address, not both: fileURL for an update that can be downloaded, linkURL for one that
// is just a web page. The build goes to version, which is what gets compared, and the display
// string goes to displayVersion, which is what the texts show.
std::shared_ptr<OVUpdate> makeUpdate(const std::string& track, const std::string& build,
                                     const std::string& display, bool downloadable = true) {
    auto update = std::make_shared<OVUpdate>();
    update->trackName = track;
    update->version = build;
    update->displayVersion = display;
    if (downloadable)
        update->fileURL = "https://updates.example.com/" + build + ".tar.xz";
    else
        update->linkURL = "https://example.com/" + build;
    return update;
}

// The running application is 1.0 (build 100).
OVUpdatePanelModel makeModel() {
    // The order is name, build, display version. Swapping the last two would make comparisons run
    // against 1.0 instead of 100, and builds such as 90 would then count as newer.
    return OVUpdatePanelModel({"Cratewright", "100", "1.0"});
}

// Derives the track's list of newer updates from its full list by comparing builds with 100. The
// test is strict, so the running build stays out: {110, 100, 90} gives {110}, and {120, 105} gives
// both. The order of the input is kept, and callers pass the newest first.
std::shared_ptr<OVUpdateTrack> makeTrack(const std::string& name, OVUpdateList all) {
    OVUpdateList relevant;
    for (const auto& update : all)
        if (ov::OVUpdater::compareVersion(update->version, "100") > 0)
            relevant.push_back(update);
    return std::make_shared<OVUpdateTrack>(name, all, relevant, ov::OVUpdatePostList{});
}

// Reduces updates to their build strings, so that one comparison covers membership and order and a
// failure prints readable numbers instead of pointers.
std::vector<std::string> builds(const OVUpdateList& updates) {
    std::vector<std::string> result;
    for (const auto& update : updates)
        result.push_back(update->version);
    return result;
}

// The builds of the two tracks interleave (120 pre-release, 110 release, 105 pre-release, then 100
// and 90), so a merged list that just put one track after the other would be in the wrong order
// and fail the tests.
struct Feed {
    std::shared_ptr<OVUpdate> r110 = makeUpdate("Release", "110", "1.1");
    std::shared_ptr<OVUpdate> r100 = makeUpdate("Release", "100", "1.0");
    std::shared_ptr<OVUpdate> r90 = makeUpdate("Release", "90", "0.9");
    std::shared_ptr<OVUpdate> p120 = makeUpdate("prerelease", "120", "1.2b1");
    std::shared_ptr<OVUpdate> p105 = makeUpdate("prerelease", "105", "1.1b1");
    // Members are initialised in the order of declaration, so the tracks must stay below the
    // updates they take; moved above them, they would read pointers that are not constructed yet.
    std::shared_ptr<OVUpdateTrack> release = makeTrack("release", {r110, r100, r90});
    std::shared_ptr<OVUpdateTrack> prerelease = makeTrack("prerelease", {p120, p105});
};

TEST(UpdatePanelModel, DisplayModeAtFillFollowsTheTracksAndTheRunningVersion) {
    Feed feed;
    const auto empty = makeTrack("prerelease", {});
    struct Case {
        const char* name;
        bool release, prerelease, recommended, onlyNew, runningIsRelease;
        Mode expected;
    };
    // A recommended update or the only-new flag leads to newUpdates whatever else is set. Without
    // them the running version decides: a release with both tracks gives all, a release with the
    // release track alone gives allRelease, and a pre-release gives allPrerelease. The last row
    // shows that a lone pre-release track gives allPrerelease even when a release is running.
    const Case cases[] = {
        {"recommended update", true, true, true, false, true, Mode::newUpdates},
        {"only new updates", true, true, false, true, false, Mode::newUpdates},
        {"release running, both tracks", true, true, false, false, true, Mode::all},
        {"release running, release only", true, false, false, false, true, Mode::allRelease},
        {"pre-release running", true, true, false, false, false, Mode::allPrerelease},
        {"pre-release track only", false, true, false, false, true, Mode::allPrerelease},
    };
    for (const Case& c : cases) {
        // A new model for each row keeps the mode and the chosen update of the row before from
        // leaking into the next.
        OVUpdatePanelModel model = makeModel();
        // A track that is not there is passed as null, while its title is still given.
        model.fill(c.release ? feed.release : nullptr, "Release",
                   c.prerelease ? feed.prerelease : nullptr, "Pre-Release", c.onlyNew, false,
                   c.recommended ? feed.r110 : nullptr, c.runningIsRelease);
        EXPECT_EQ(model.displayMode(), c.expected) << c.name;
        // The recommended update becomes the chosen one at once; with none recommended, nothing is
        // chosen.
        EXPECT_EQ(model.chosenUpdate(), c.recommended ? feed.r110 : nullptr) << c.name;
    }
    // An empty pre-release track beside a release track is dropped.
    OVUpdatePanelModel model = makeModel();
    // Both track pointers are set here, which would give Mode::all for a running release if the
    // empty track counted. The expected allRelease is the answer for a null pre-release track.
    model.fill(feed.release, "Release", empty, "Pre-Release", false, false, nullptr, true);
    EXPECT_EQ(model.displayMode(), Mode::allRelease);
}

TEST(UpdatePanelModel, ListsEachModeNewestFirstInSectionsAroundTheRunningVersion) {
    Feed feed;
    OVUpdatePanelModel model = makeModel();
    // A recommended update makes the model start in newUpdates, so the first list below is read
    // without setting a mode.
    model.fill(feed.release, "Release", feed.prerelease, "Pre-Release", true, false, feed.r110,
               true);
    // The newer parts of both tracks, {110} and {120, 105}, are merged by build and not listed
    // track by track.
    EXPECT_EQ(builds(model.displayedUpdates()), (std::vector<std::string>{"120", "110", "105"}));
    // The full modes also list the running build and older ones, which newUpdates leaves out.
    model.setDisplayMode(Mode::allRelease);
    EXPECT_EQ(builds(model.displayedUpdates()), (std::vector<std::string>{"110", "100", "90"}));
    model.setDisplayMode(Mode::allPrerelease);
    EXPECT_EQ(builds(model.displayedUpdates()), (std::vector<std::string>{"120", "105"}));
    model.setDisplayMode(Mode::all);
    EXPECT_EQ(builds(model.displayedUpdates()),
              (std::vector<std::string>{"120", "110", "105", "100", "90"}));
    // The five listed builds are split by comparison with the running 100: 120, 110 and 105 above
    // it, 100 equal to it and 90 below it.
    const auto sections = model.sections();
    // Stops the test here if the count is wrong, because the indexing below would run past the
    // end.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, "New Updates");
    EXPECT_EQ(builds(sections[0].updates), (std::vector<std::string>{"120", "110", "105"}));
    EXPECT_EQ(sections[1].title, "Installed Version");
    EXPECT_EQ(builds(sections[1].updates), (std::vector<std::string>{"100"}));
    EXPECT_EQ(sections[2].title, "Older Versions");
    EXPECT_EQ(builds(sections[2].updates), (std::vector<std::string>{"90"}));

    // Only the first section is there when it is empty and the others are too.
    OVUpdatePanelModel none = makeModel();
    none.fill(makeTrack("release", {}), "Release", nullptr, "", true, false, nullptr, true);
    ASSERT_EQ(none.sections().size(), 1u);
    EXPECT_TRUE(none.sections()[0].updates.empty());
    // The text for an empty list depends on the mode: it speaks of new updates in newUpdates and
    // of updates in general in allRelease.
    EXPECT_EQ(none.texts().noUpdates, "No New Updates Available");
    none.setDisplayMode(Mode::allRelease);
    EXPECT_EQ(none.texts().noUpdates, "No Updates Available");
    // With no chosen update the sentence about an available version is left out.
    EXPECT_EQ(none.texts().info, "You are running Cratewright 1.0.");
}

TEST(UpdatePanelModel, TextsAroundTheList) {
    Feed feed;
    {
        // A single new release update: no list, no pop-up, no "will be installed" line.
        auto single = makeUpdate("release", "110", "1.1");
        OVUpdatePanelModel model = makeModel();
        model.fill(makeTrack("release", {single}), "Release", nullptr, "", true, false, single,
                   true);
        const auto texts = model.texts();
        EXPECT_TRUE(texts.listHidden);
        EXPECT_EQ(texts.title, "Cratewright Updates");
        EXPECT_EQ(texts.info, "You are running Cratewright 1.0. Version 1.1 is now available.");
        // These values are tested for being absent, which is different from being an empty string:
        // a text that is set but empty would fail here.
        EXPECT_FALSE(texts.installVersion);
        EXPECT_FALSE(texts.secondary);
        EXPECT_FALSE(texts.prerelease);
        EXPECT_FALSE(texts.noUpdates);
    }
    {
        // A release user with a newer pre-release available, two release updates behind.
        auto r115 = makeUpdate("release", "115", "1.15");
        OVUpdatePanelModel model = makeModel();
        model.fill(makeTrack("release", {r115, feed.r110}), "Release", feed.prerelease,
                   "Pre-Release", true, false, r115, true);
        const auto texts = model.texts();
        EXPECT_FALSE(texts.listHidden);
        // The line names the newest update of both tracks, build 120, although the recommended one
        // is 115. That is why installVersion has to say separately that 1.15 is what will be
        // installed.
        EXPECT_EQ(texts.info, "1.2b1 (Pre-Release) is available. You are using 1.0 (Release).");
        // A release user is behind by the newer release updates, 115 and 110. The pre-releases 120
        // and 105 are not counted, or this would say 4.
        EXPECT_EQ(texts.secondary, "You are 2 updates behind.");
        EXPECT_EQ(texts.installVersion, "Version 1.15 will be installed.");
        // Titles and modes are copied into pairs so that the whole menu, with its order, is
        // compared at once. The entry with the empty title carries newUpdates as its mode and
        // takes part in the comparison.
        std::vector<std::pair<std::string, Mode>> items;
        for (const auto& item : texts.popupItems)
            items.emplace_back(item.title, item.mode);
        EXPECT_EQ(items, (std::vector<std::pair<std::string, Mode>>{
                             {"New Updates", Mode::newUpdates},
                             {"", Mode::newUpdates},
                             {"All Versions", Mode::all},
                             {"All Release Versions", Mode::allRelease},
                             {"All Pre-Release Versions", Mode::allPrerelease}}));
        // The warning follows the chosen update and not the recommended one, so it appears once a
        // pre-release is chosen.
        model.setChosenUpdate(feed.p120);
        EXPECT_EQ(model.texts().prerelease, "PRE-RELEASE VERSIONS ARE A WORK IN PROGRESS.\nPLEASE "
                                            "REPORT ANY ISSUES YOU ENCOUNTER.");
        model.setDisplayMode(Mode::allPrerelease);
        EXPECT_EQ(model.texts().title, "Pre-Release Versions");
        model.setDisplayMode(Mode::all);
        EXPECT_EQ(model.texts().title, "Cratewright Versions");
    }
    {
        // A pre-release user offered a newer release; the pre-release track counts as behind.
        auto r130 = makeUpdate("release", "130", "1.3");
        OVUpdatePanelModel model = makeModel();
        model.fill(makeTrack("release", {r130}), "Release", feed.prerelease, "Pre-Release", true,
                   false, r130, false);
        EXPECT_EQ(model.texts().info,
                  "1.3 (Release) is available. You are using 1.0 (Pre-Release).");
        // Three is 130 from the release track plus 120 and 105 from the pre-release track.
        EXPECT_EQ(model.texts().secondary, "You are 3 updates behind.");
    }
    {
        // The same display version as the running one: builds tell them apart.
        auto rebuild = makeUpdate("release", "101", "1.0");
        OVUpdatePanelModel model = makeModel();
        // Builds 100 and 101 both display as 1.0, so the info line would name the same version
        // twice. The model then puts builds in place of display versions, and the cell gets a
        // build label.
        model.fill(makeTrack("release", {rebuild, feed.r100}), "Release", nullptr, "", false, false,
                   rebuild, true);
        EXPECT_TRUE(model.needsToShowBuildNumbersForDisambiguation());
        EXPECT_EQ(model.texts().info,
                  "You are running Cratewright 100. Version 101 is now available.");
        EXPECT_EQ(model.cell(*rebuild).buildLabel, "Build 101");
    }
}

TEST(UpdatePanelModel, RowsSayWhichVersionIsChosenOrInstalled) {
    Feed feed;
    OVUpdatePanelModel model = makeModel();
    model.fill(feed.release, "Release", feed.prerelease, "Pre-Release", false, false, feed.r110,
               true);
    // Listing a single track makes the track label redundant, so the cells read below have none.
    model.setDisplayMode(Mode::allRelease);
    const auto chosen = model.cell(*feed.r110);
    EXPECT_TRUE(chosen.chosen);
    EXPECT_EQ(chosen.statusLabel, "Chosen");
    EXPECT_FALSE(chosen.chooseButtonShown);
    EXPECT_FALSE(chosen.trackLabel) << "one track listed";
    EXPECT_FALSE(chosen.buildLabel);
    EXPECT_EQ(chosen.text, "1.1");
    EXPECT_EQ(chosen.kind, ov::OVUpdatePanelVersionKind::minor);
    EXPECT_FALSE(chosen.bold);
    // Build 100 equals the running build. It gets the suffix and the status, and no Choose button,
    // just like the row already chosen; 90 is neither and keeps its button.
    const auto installed = model.cell(*feed.r100);
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(installed.text, "1.0 (Installed)");
    EXPECT_EQ(installed.statusLabel, "Installed");
    EXPECT_FALSE(installed.chooseButtonShown);
    const auto older = model.cell(*feed.r90);
    EXPECT_TRUE(older.statusLabel.empty());
    EXPECT_TRUE(older.chooseButtonShown);
    // With both tracks listed the label returns. It is the title given to fill(), "Pre-Release",
    // and not the update's own trackName, "prerelease".
    model.setDisplayMode(Mode::all);
    EXPECT_EQ(model.cell(*feed.p105).trackLabel, "Pre-Release");
    EXPECT_EQ(model.cell(*feed.r90).trackLabel, "Release");
    model.setDidChooseToInstall();
    EXPECT_FALSE(model.cell(*feed.r90).chooseButtonShown) << "hidden once Install was pressed";

    // The status line's input: an older chosen update asks for the "Old Version" titles.
    model.setChosenUpdate(feed.r90);
    // The argument is passed through as allowsDownloadingInBackground; the rest comes from the
    // chosen update. Build 90 is below 100, so notOlder is false.
    auto input = model.statusInput(true);
    EXPECT_EQ(input.state, ov::OVUpdatePanelState::notDownloaded);
    EXPECT_FALSE(input.notOlder);
    EXPECT_TRUE(input.allowsDownloadingInBackground);
    // Build 120 is above 100, so notOlder turns true, and the name for the button titles is again
    // the one given to fill().
    model.setChosenUpdate(feed.p120);
    input = model.statusInput(false);
    EXPECT_TRUE(input.notOlder);
    EXPECT_TRUE(input.isPrerelease);
    EXPECT_EQ(input.prereleaseName, "Pre-Release");
}

} // namespace
