/*
 * Checks which updates and posts a track offers, and how the user defaults remember what was
 * skipped or handled. Updates and posts are built in memory with made-up addresses, and no test
 * downloads them. Tracks are given their lists directly, while skips and handled posts live in the
 * defaults, so a new track sees what an earlier one recorded. The fixture clears the defaults
 * before each test for that reason.
 */
#include "foundation/civil_time.h"
#include "foundation/user_defaults.h"
#include "update/tests/update_test_environment.h"
#include "update/update_track.h"
#include "update/updater.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using namespace std::chrono;

std::shared_ptr<ov::OVUpdate> build(const std::string& version) {
    auto update = std::make_shared<ov::OVUpdate>();
    update->version = version;
    update->displayVersion = version;
    update->fileURL = "http://x/" + version + ".zip";
    return update;
}

// Writes the instant as Los Angeles civil time, the text form in which these posts carry their
// date. The result is dereferenced unchecked, so the time zone must be known to the system.
std::string laDate(system_clock::time_point instant) {
    return ov::formatCivilTime(*ov::civilTimeAt(instant, "America/Los_Angeles"));
}

std::shared_ptr<ov::OVUpdatePost> post(const std::string& title, system_clock::time_point date,
                                       unsigned displayTime = ov::OVUpdatePostDisplayTimeDefault) {
    auto result = std::make_shared<ov::OVUpdatePost>();
    result->title = title;
    result->dateString = laDate(date);
    result->postURL = "http://x/" + title;
    result->displayTime = displayTime;
    return result;
}

class UpdateTrackTest : public ::testing::Test {
protected:
    void SetUp() override { ov::test::resetUpdateState(); }

    // Writes the skip record directly, so that a test can choose its date; ignore() takes no date.
    static void skip(const std::string& version, system_clock::time_point when) {
        ov::UserDefaults::standard().set(
            ov::OVUpdatePrefIgnoreVersionKey,
            ov::PlistValue::Dictionary{{"version", version}, {"date", ov::PlistValue(when)}});
    }
};

TEST_F(UpdateTrackTest, RecommendsTheNewestUpdateThatWasNotSkipped) {
    const ov::OVUpdateList updates{build("12"), build("11"), build("10")};
    const ov::OVUpdateTrack track("release", updates, updates, {});
    // Asks the track again on each call, so one track shows the effect of every change to the
    // defaults.
    const auto recommended = [&] {
        const auto update = track.recommendedUpdate();
        return update ? update->version : std::string("none");
    };
    EXPECT_EQ(recommended(), "12");
    // Skipping a build also skips the older ones.
    updates[1]->ignore();
    // Skipping 11 covers 11 and 10, so 12 is still offered. Once 12 is skipped too, nothing is
    // left.
    EXPECT_EQ(recommended(), "12");
    updates[0]->ignore();
    EXPECT_EQ(recommended(), "none");
    skip("13", system_clock::now());
    // The skipped build need not be in the list: a record for 13 hides 12, 11 and 10.
    EXPECT_EQ(recommended(), "none");
    // After 30 days the skip record expires and is removed.
    skip("13", system_clock::now() - days(31));
    EXPECT_EQ(recommended(), "12");
    // The expired record is removed while the recommendation is worked out, so this check must
    // follow the one above.
    EXPECT_FALSE(ov::UserDefaults::standard().object(ov::OVUpdatePrefIgnoreVersionKey));
}

TEST_F(UpdateTrackTest, ASkipHidesThatBuildAndOlderOnesOnly) {
    // 29 days is just inside the 30-day limit, so the record still counts.
    skip("5", system_clock::now() - days(29));
    EXPECT_TRUE(ov::OVUpdater::isUpdateIgnored(*build("5")));
    EXPECT_TRUE(ov::OVUpdater::isUpdateIgnored(*build("4")));
    EXPECT_FALSE(ov::OVUpdater::isUpdateIgnored(*build("6")));
    // A bare string is not a valid record, which needs a version and a date, so it hides nothing.
    ov::UserDefaults::standard().set(ov::OVUpdatePrefIgnoreVersionKey, "5");
    EXPECT_FALSE(ov::OVUpdater::isUpdateIgnored(*build("4")));
}

TEST_F(UpdateTrackTest, DisplayNames) {
    const std::pair<const char*, const char*> cases[] = {{"release", "Official Releases"},
                                                         {"prerelease", "Pre-Releases"},
                                                         {"beta", "Beta Releases"},
                                                         {"nightly", "Nightly"},
                                                         {"early access", "Early Access"}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ov::OVUpdateTrack(name, {}, {}, {}).displayName(), expected);
}

TEST_F(UpdateTrackTest, OffersRecentPostsOfTheAskedDisplayTimeOnce) {
    const auto now = system_clock::now();
    const ov::OVUpdateTrack track(
        "release", {}, {},
        {post("old", now - days(100)), post("new", now - days(2)),
         post("at quit", now - days(1), ov::OVUpdatePostDisplayTimeAtQuit)});
    // The 100-day-old post is too old to offer, and the at-quit post belongs to another display
    // time, which leaves one.
    const auto shown = track.postsToDisplayDefault(now);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title, "new");
    track.updatePostsCheckInfoToHandlePosts(shown, now);
    // Handling the same post again must not add a second entry; the count of handledPosts below
    // checks this.
    track.updatePostsCheckInfoToHandlePosts(shown, now);
    EXPECT_TRUE(track.postsToDisplayDefault(now).empty());
    // Handling the default posts leaves those for quitting untouched.
    EXPECT_EQ(track.unhandledPostsWithDisplayTime(ov::OVUpdatePostDisplayTimeAtQuit, now).size(),
              1u);
    const auto info = track.postsCheckInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->at("handledPosts").asArray().size(), 1u);
    EXPECT_EQ(track.dateOfMostRecentlyHandledPost(), shown[0]->date());
}

TEST_F(UpdateTrackTest, OtherKeysOfTheRecordSurviveAnUpdate) {
    // The record holds one dictionary per track name. An update may write its own keys under
    // "release", but must keep "note" there and the whole "beta" entry.
    ov::UserDefaults::standard().set(
        ov::OVUpdatePrefPostsCheckInfoKey,
        ov::PlistValue::Dictionary{
            {"beta", ov::PlistValue::Dictionary{{"handledPosts", ov::PlistValue::Array{}}}},
            {"release", ov::PlistValue::Dictionary{{"note", "kept"}}}});
    const auto now = system_clock::now();
    ov::OVUpdateTrack("release", {}, {}, {})
        .updatePostsCheckInfoToHandlePosts({post("p", now - days(1))}, now);
    const auto record = ov::UserDefaults::standard().dictionary(ov::OVUpdatePrefPostsCheckInfoKey);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->contains("beta"));
    EXPECT_EQ(record->at("release").asDictionary().at("note"), "kept");
}

// A feed that offers each day's post for 60 days, checked every day for 120 days: every post is
// shown exactly once, however long it stays in the feed.
TEST_F(UpdateTrackTest, NoPostIsShownTwiceOverMonthsOfDailyChecks) {
    // Starting 200 days back keeps all 120 simulated days in the past: the last check falls about
    // 80 days before the real present.
    const auto start = system_clock::now() - days(200);
    std::map<std::string, int> shownCount;
    for (int day = 0; day < 120; ++day) {
        // Posts are dated at the start of each simulated day and the check comes 12 hours later,
        // so the day's own post is never in the future.
        const auto now = start + days(day) + hours(12);
        ov::OVUpdatePostList offered;
        // Day 0 offers one post; day 100 offers 61, from day 100 back to day 40.
        for (int age = 0; age <= std::min(day, 60); ++age)
            offered.push_back(post("day " + std::to_string(day - age), start + days(day - age)));
        // A new track each day means that only the stored record can prevent a repeat.
        const ov::OVUpdateTrack track("release", {}, {}, offered);
        const auto shown = track.postsToDisplayDefault(now);
        for (const auto& item : shown)
            ++shownCount[item->title];
        track.updatePostsCheckInfoToHandlePosts(shown, now);
    }
    // 120 titles show that no post was missed; the counts below show that none came twice.
    EXPECT_EQ(shownCount.size(), 120u);
    for (const auto& [title, count] : shownCount)
        EXPECT_EQ(count, 1) << title;
}

} // namespace
