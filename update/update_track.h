// One named track of the feed ("release", "prerelease", "beta", …): its updates and news posts,
// the update to recommend, and the record of news posts the user has been shown, kept in the
// host's user defaults so that each post is shown once.
//
// Thread rules: a track never changes after it is made; any thread may read it. The record of
// handled posts is read and written through the user defaults (any thread; writes throw OVError
// when the defaults cannot be stored).
#pragma once

#include "foundation/plist_value.h"
#include "update/update.h"
#include "update/update_item.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

using OVUpdateList = std::vector<std::shared_ptr<OVUpdate>>;
using OVUpdatePostList = std::vector<std::shared_ptr<OVUpdatePost>>;

class OVUpdateTrack {
public:
    OVUpdateTrack(std::string name, OVUpdateList allUpdates, OVUpdateList relevantUpdates,
                  OVUpdatePostList posts);

    // The lower-cased feed key.
    [[nodiscard]] const std::string& name() const { return m_name; }
    // "Official Releases", "Pre-Releases", "Beta Releases", else the name with capitalised words.
    [[nodiscard]] const std::string& displayName() const { return m_displayName; }
    // Unexpired updates for the running system, newest first.
    [[nodiscard]] const OVUpdateList& allUpdates() const { return m_allUpdates; }
    // Those newer than the running build whose conditions fit it.
    [[nodiscard]] const OVUpdateList& relevantUpdates() const { return m_relevantUpdates; }
    [[nodiscard]] const OVUpdatePostList& posts() const { return m_posts; }

    // The newest relevant update that the user has not skipped.
    [[nodiscard]] std::shared_ptr<OVUpdate> recommendedUpdate() const;

    using Clock = std::chrono::system_clock;
    // Posts not older than `date` (a post whose date cannot be read counts as recent).
    [[nodiscard]] OVUpdatePostList postsSinceDate(OVDate date) const;
    // Posts of the last 90 days.
    [[nodiscard]] OVUpdatePostList recentPosts(OVDate now = Clock::now()) const;
    // Recent posts of that display time that have not been handled yet.
    [[nodiscard]] OVUpdatePostList unhandledPostsWithDisplayTime(unsigned displayTime,
                                                                 OVDate now = Clock::now()) const;
    [[nodiscard]] OVUpdatePostList postsToDisplayDefault(OVDate now = Clock::now()) const {
        return unhandledPostsWithDisplayTime(OVUpdatePostDisplayTimeDefault, now);
    }
    // Posts since the latest handled post's date, else of the last 90 days.
    [[nodiscard]] OVUpdatePostList recentUnhandledPosts(OVDate now = Clock::now()) const;
    // The latest date among the handled posts of this track.
    [[nodiscard]] std::optional<OVDate> dateOfMostRecentlyHandledPost() const;
    // This track's dictionary in the record.
    [[nodiscard]] std::optional<PlistValue::Dictionary> postsCheckInfo() const;
    // Records the posts as handled at `now`. Entries are kept as long as posts are offered
    // (90 days after they were handled), so a post is never offered twice.
    void updatePostsCheckInfoToHandlePosts(const OVUpdatePostList& posts,
                                           OVDate now = Clock::now()) const;

private:
    std::string m_name;
    std::string m_displayName;
    OVUpdateList m_allUpdates;
    OVUpdateList m_relevantUpdates;
    OVUpdatePostList m_posts;
};

} // namespace ov
