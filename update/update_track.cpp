/*
 * Holds one track of the feed and picks from it the update to recommend and the news posts to
 * show. Which posts were handled is not kept in the object but in the user defaults, in one record
 * keyed by track name, so the queries read the stored state afresh on each call.
 * updatePostsCheckInfoToHandlePosts() writes that record, and unhandledPostsWithDisplayTime() then
 * leaves out the posts found in it. A post and its entry are matched by date text and title, and a
 * lifetime of 90 days bounds both the posts regarded as recent and the entries kept.
 */
#include "update/update_track.h"

#include "foundation/localized.h"
#include "foundation/user_defaults.h"
#include "update/updater.h"

#include <algorithm>
#include <cctype>

namespace ov {

namespace {

constexpr auto kPostLifetime = std::chrono::seconds(7776000); // 90 days

// The parts of a handled entry that name the post; other keys (when it was handled) do not.
bool sameIdentifier(const PlistValue& entry, const PlistValue& identifier) {
    if (!entry.isDictionary())
        return false;
    // Two posts without a date can still match by title, but a date on one side only makes them
    // differ.
    for (const char* key : {"date", "title"}) {
        const PlistValue* a = entry.find(key);
        const PlistValue* b = identifier.find(key);
        if ((a == nullptr) != (b == nullptr) || (a && *a != *b))
            return false;
    }
    return true;
}

// None for an entry that is no dictionary, has no text under "date" or holds a date that cannot be
// read.
std::optional<OVDate> postDateOf(const PlistValue& entry) {
    const PlistValue* date = entry.isDictionary() ? entry.find("date") : nullptr;
    if (!date || !date->isString())
        return std::nullopt;
    return OVUpdateDateFromString(date->asString());
}

// When the entry was handled; entries recorded before that was kept count from the post's date.
std::optional<OVDate> handledDateOf(const PlistValue& entry) {
    const PlistValue* handled = entry.isDictionary() ? entry.find("handledDate") : nullptr;
    if (handled && handled->isDate())
        return handled->asDate();
    return postDateOf(entry);
}

// Only white space starts a new word, and the other letters are lowered: "nightly BUILD" becomes
// "Nightly Build", "my-track" becomes "My-track".
std::string capitalisedWords(const std::string& name) {
    std::string text = name;
    bool wordStart = true;
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        wordStart = std::isspace(u) != 0;
    }
    return text;
}

// The record has the shape {track: {"handledPosts": [entry, ...]}}. A level that is missing or of
// another type counts as nothing handled, so a damaged record cannot stop the posts from being
// shown.
PlistValue::Array handledEntries(const std::string& track) {
    const auto record = UserDefaults::standard().dictionary(OVUpdatePrefPostsCheckInfoKey);
    if (!record)
        return {};
    const auto info = record->find(track);
    if (info == record->end() || !info->second.isDictionary())
        return {};
    const PlistValue* handled = info->second.find("handledPosts");
    return handled && handled->isArray() ? handled->asArray() : PlistValue::Array{};
}

} // namespace

OVUpdateTrack::OVUpdateTrack(std::string name, OVUpdateList allUpdates,
                             OVUpdateList relevantUpdates, OVUpdatePostList posts)
    : m_name(std::move(name)), m_allUpdates(std::move(allUpdates)),
      m_relevantUpdates(std::move(relevantUpdates)), m_posts(std::move(posts)) {
    if (m_name == "release")
        m_displayName = localized("Official Releases", "track name");
    else if (m_name == "prerelease")
        m_displayName = localized("Pre-Releases", "track name");
    else if (m_name == "beta")
        m_displayName = localized("Beta Releases", "track name");
    else
        m_displayName = capitalisedWords(m_name);
}

// Answers null when there is no relevant update or the user ignores them all. The list must hold
// no null pointers, as its entries are dereferenced unchecked.
std::shared_ptr<OVUpdate> OVUpdateTrack::recommendedUpdate() const {
    std::shared_ptr<OVUpdate> best;
    for (const auto& update : m_relevantUpdates) {
        if (OVUpdater::isUpdateIgnored(*update))
            continue;
        // Compares versions instead of relying on the feed's order; an update replaces the best so
        // far only when it is the newer one.
        if (!best || OVUpdater::isVersionNewerThanVersion(update->version, best->version))
            best = update;
    }
    return best;
}

OVUpdatePostList OVUpdateTrack::postsSinceDate(OVDate date) const {
    OVUpdatePostList kept;
    for (const auto& post : m_posts) {
        const auto posted = post->date();
        // A post without a readable date is kept, as its age is unknown. The limit itself is
        // included.
        if (!posted || *posted >= date)
            kept.push_back(post);
    }
    return kept;
}

OVUpdatePostList OVUpdateTrack::recentPosts(OVDate now) const {
    return postsSinceDate(now - kPostLifetime);
}

OVUpdatePostList OVUpdateTrack::unhandledPostsWithDisplayTime(unsigned displayTime,
                                                              OVDate now) const {
    // Read once before the loop, so that all posts are judged against the same state of the
    // record.
    const PlistValue::Array handled = handledEntries(m_name);
    OVUpdatePostList kept;
    for (const auto& post : recentPosts(now)) {
        if (post->displayTime != displayTime)
            continue;
        const PlistValue identifier = post->identifier();
        if (std::none_of(handled.begin(), handled.end(), [&](const PlistValue& entry) {
                return sameIdentifier(entry, identifier);
            }))
            kept.push_back(post);
    }
    return kept;
}

OVUpdatePostList OVUpdateTrack::recentUnhandledPosts(OVDate now) const {
    if (const auto latest = dateOfMostRecentlyHandledPost())
        return postsSinceDate(*latest);
    return recentPosts(now);
}

// Goes by the dates of the posts themselves, not by when they were handled; entries without a
// readable post date are passed over.
std::optional<OVDate> OVUpdateTrack::dateOfMostRecentlyHandledPost() const {
    std::optional<OVDate> latest;
    for (const PlistValue& entry : handledEntries(m_name)) {
        const auto date = postDateOf(entry);
        if (date && (!latest || *date > *latest))
            latest = date;
    }
    return latest;
}

std::optional<PlistValue::Dictionary> OVUpdateTrack::postsCheckInfo() const {
    const auto record = UserDefaults::standard().dictionary(OVUpdatePrefPostsCheckInfoKey);
    if (!record)
        return std::nullopt;
    const auto info = record->find(m_name);
    if (info == record->end() || !info->second.isDictionary())
        return std::nullopt;
    return info->second.asDictionary();
}

void OVUpdateTrack::updatePostsCheckInfoToHandlePosts(const OVUpdatePostList& posts,
                                                      OVDate now) const {
    // The new record is built from the value handed to the callback, not from an earlier read.
    // Other tracks and other keys of this track are carried over; parts of the wrong type are
    // replaced by empty ones.
    UserDefaults::standard().update(
        OVUpdatePrefPostsCheckInfoKey, [&](const std::optional<PlistValue>& stored) {
            PlistValue::Dictionary record;
            if (stored && stored->isDictionary())
                record = stored->asDictionary();
            PlistValue::Dictionary info;
            if (const auto found = record.find(m_name);
                found != record.end() && found->second.isDictionary())
                info = found->second.asDictionary();
            PlistValue::Array entries;
            if (const auto found = info.find("handledPosts");
                found != info.end() && found->second.isArray()) {
                for (const PlistValue& entry : found->second.asArray()) {
                    // Drops entries handled 90 days ago or earlier, and those with no usable date,
                    // so the record cannot grow forever. A post dated before it was handled has by
                    // then also left recentPosts(), so losing its entry does not bring it back.
                    const auto handled = handledDateOf(entry);
                    if (handled && *handled > now - kPostLifetime)
                        entries.push_back(entry);
                }
            }
            for (const auto& post : posts) {
                const PlistValue identifier = post->identifier();
                // Checks against the growing list, so a post given twice is recorded once. A post
                // already on record keeps its first handledDate, and handling it again does not
                // extend its life.
                if (std::any_of(entries.begin(), entries.end(), [&](const PlistValue& entry) {
                        return sameIdentifier(entry, identifier);
                    }))
                    continue;
                PlistValue entry = identifier;
                entry["handledDate"] = PlistValue(now);
                entries.push_back(std::move(entry));
            }
            info["handledPosts"] = std::move(entries);
            record[m_name] = std::move(info);
            return PlistValue(std::move(record));
        });
}

} // namespace ov
