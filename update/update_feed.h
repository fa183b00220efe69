// One request of the update feed and, once answered, the parsed feed: its tracks of updates and
// news posts, filtered to what fits the running build and system and sorted newest first.
//
// Thread rules: fetch() sends the request on a thread of its own and returns at once; the
// completion handler runs on that thread, exactly once, with the feed or an error (never both,
// never neither). A delivered feed never changes; any thread may read it.
//
// Failures, all OVError of the domain "OVUpdater": a loading error (no answer; the transport
// failure is its underlying error), an HTTP-status error, and an invalid-format error (an answer
// that is not a JSON feed). A request body that cannot be written as JSON ends the check with an
// error too.
#pragma once

#include "foundation/ov_error.h"
#include "foundation/plist_value.h"
#include "update/update_track.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

class OVUpdateHost;
class OVUpdateSystemProfile;

// Percent-encodes (UTF-8) every byte of a query value except letters, digits and - _ . ~.
[[nodiscard]] std::string EscapeForURL(std::string_view text);

class OVUpdateFeed : public std::enable_shared_from_this<OVUpdateFeed> {
public:
    using CompletionHandler =
        std::function<void(const std::shared_ptr<OVUpdateFeed>&, const std::optional<OVError>&)>;
    using Parameters = std::optional<PlistValue::Dictionary>;

    // Makes a feed for the running host and sends it.
    static void fetchFeedAtURL(const std::string& url, const Parameters& parameters,
                               std::shared_ptr<const OVUpdateSystemProfile> profile,
                               CompletionHandler handler);

    OVUpdateFeed(std::string url, Parameters parameters,
                 std::shared_ptr<const OVUpdateSystemProfile> profile, CompletionHandler handler,
                 const OVUpdateHost& host);

    void fetch();

    [[nodiscard]] const std::string& URL() const { return m_url; }
    // The address with appName, appVersion and anonymousUUID in its query.
    [[nodiscard]] std::string URLWithParameters() const;
    // The JSON body, or none when there is nothing to send (then the request is a GET). Throws
    // OVError when the body cannot be written as JSON.
    [[nodiscard]] std::optional<std::string> requestBody() const;

    // Turns an HTTP answer into the feed or an error, and completes.
    void completeWithResponse(long status, const std::string& contentType, const std::string& body);
    void completeWithLoadingError(const OVError& loadingError);

    // Lower-cased track name → track.
    [[nodiscard]] const std::map<std::string, std::shared_ptr<OVUpdateTrack>>& tracks() const {
        return m_tracks;
    }
    // The relevant updates of the "release" track, or none.
    [[nodiscard]] const std::optional<OVUpdateList>& releaseTrackRelevantUpdates() const {
        return m_releaseTrackRelevantUpdates;
    }

    [[nodiscard]] static OVError errorForLoading(const OVError& loadingError);
    [[nodiscard]] static OVError errorForHTTPStatus(long status);
    [[nodiscard]] static OVError errorForInvalidFormat();

private:
    void parseJSONData(const std::string& body);
    void completedWithError(const std::optional<OVError>& error);

    CompletionHandler m_completionHandler;
    std::string m_url;
    std::shared_ptr<const OVUpdateSystemProfile> m_profile;
    Parameters m_extraParams;
    const OVUpdateHost& m_host;
    std::optional<OVUpdateList> m_releaseTrackRelevantUpdates;
    std::map<std::string, std::shared_ptr<OVUpdateTrack>> m_tracks;
};

} // namespace ov
