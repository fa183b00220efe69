/*
 * Requests an update feed and turns its JSON into tracks of updates and posts that suit the
 * running version and system. fetchFeedAtURL makes a shared object and calls fetch, which does the
 * request and the parsing on the feed queue. The answer must pass checks of status, media type and
 * shape before parseJSONData fills the tracks. Success and failure both end in completedWithError,
 * which gives the handler either the feed or an error and then lets go of it, so one object
 * reports once.
 */
#include "update/update_feed.h"

#include "foundation/hex_encoding.h"
#include "foundation/json_parsing.h"
#include "foundation/localized.h"
#include "logging/ov_log.h"
#include "platform/http/http_client.h"
#include "update/background_queues.h"
#include "update/update_error.h"
#include "update/update_host.h"
#include "update/update_system_profile.h"
#include "update/updater.h"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace ov {

namespace http = cw::http;

namespace {

using Json = nlohmann::ordered_json;

// 8 << 20 is 8,388,608 bytes; fetch sets it as the limit on the response body.
constexpr std::size_t kMaximumFeed = 8u << 20;

std::string lowered(std::string text) {
    // The cast keeps bytes of 0x80 and above from reaching tolower as negative values, for which
    // its behaviour is undefined.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The media type of a Content-Type value, without parameters, lower-cased.
std::string mediaType(const std::string& contentType) {
    // Without a ";" find gives npos and substr takes the whole value. " Application/JSON ;
    // charset=utf-8" is cut to " Application/JSON ", trimmed from 1 to 16 and lowered to
    // "application/json".
    std::string type = contentType.substr(0, contentType.find(';'));
    const auto begin = type.find_first_not_of(" \t");
    const auto end = type.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string()
                                      : lowered(type.substr(begin, end - begin + 1));
}

// How a value that JSON cannot hold reads in the body.
std::string descriptionOf(const PlistValue& value) {
    switch (value.kind()) {
    case PlistValue::Kind::Date: {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(value.asDate());
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        char text[64];
        // The "+0000" is fixed text, true because gmtime_r gives UTC; the epoch reads "1970-01-01
        // 00:00:00 +0000".
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
        return text;
    }
    case PlistValue::Kind::Data:
        return "<" + hexEncodedString(value.asData()) + ">";
    // Collections that jsonOf rejected land here too: an array holding a date is sent as the text
    // "(null)".
    default:
        return "(null)";
    }
}

// Strings, numbers and booleans as they are, collections when every member can be written;
// anything else as its description.
std::optional<Json> jsonOf(const PlistValue& value) {
    switch (value.kind()) {
    case PlistValue::Kind::String:
        return Json(value.asString());
    case PlistValue::Kind::Integer:
        return Json(value.asInteger());
    case PlistValue::Kind::Real:
        return Json(value.asReal());
    case PlistValue::Kind::Boolean:
        return Json(value.asBoolean());
    case PlistValue::Kind::Array: {
        Json array = Json::array();
        for (const PlistValue& member : value.asArray()) {
            // Converts members recursively, and one without a JSON form makes the whole array
            // fail, along with the collections around it.
            auto converted = jsonOf(member);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case PlistValue::Kind::Dictionary: {
        Json object = Json::object();
        for (const auto& [key, member] : value.asDictionary()) {
            auto converted = jsonOf(member);
            if (!converted)
                return std::nullopt;
            object[key] = std::move(*converted);
        }
        return object;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::string EscapeForURL(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : text) {
        // isalnum depends on the locale, so the 0x80 test keeps letters outside ASCII out of the
        // result. Escaping goes byte by byte: "a b/é" in UTF-8 becomes "a%20b%2F%C3%A9".
        if (std::isalnum(c) && c < 0x80) {
            escaped += static_cast<char>(c);
        } else if (c == '-' || c == '_' || c == '.' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kDigits[c >> 4];
            escaped += kDigits[c & 15];
        }
    }
    return escaped;
}

void OVUpdateFeed::fetchFeedAtURL(const std::string& url, const Parameters& parameters,
                                  std::shared_ptr<const OVUpdateSystemProfile> profile,
                                  CompletionHandler handler) {
    // The object must be owned by a shared_ptr, because fetch and completedWithError call
    // shared_from_this.
    std::make_shared<OVUpdateFeed>(url, parameters, std::move(profile), std::move(handler),
                                   OVUpdateHost::host())
        ->fetch();
}

OVUpdateFeed::OVUpdateFeed(std::string url, Parameters parameters,
                           std::shared_ptr<const OVUpdateSystemProfile> profile,
                           CompletionHandler handler, const OVUpdateHost& host)
    : m_completionHandler(std::move(handler)), m_url(std::move(url)), m_profile(std::move(profile)),
      m_extraParams(std::move(parameters)), m_host(host) {}

std::string OVUpdateFeed::URLWithParameters() const {
    // A URL that already has a query is extended: "feed?x=1" becomes "feed?x=1&appName=..." and a
    // bare "feed" becomes "feed?appName=...".
    const bool hasQuery = m_url.find('?') != std::string::npos;
    return m_url + (hasQuery ? "&" : "?") + "appName=" + EscapeForURL(m_host.name()) +
           "&appVersion=" + EscapeForURL(m_host.version()) +
           "&anonymousUUID=" + EscapeForURL(OVUpdater::anonymousUUID());
}

std::optional<std::string> OVUpdateFeed::requestBody() const {
    Json body = Json::object();
    if (m_profile)
        body["systemProfile"] = m_profile->JSONDictionary();
    // Parameters are written after the profile, so one called "systemProfile" replaces it.
    if (m_extraParams) {
        for (const auto& [key, value] : *m_extraParams) {
            auto converted = jsonOf(value);
            body[key] = converted ? std::move(*converted) : Json(descriptionOf(value));
        }
    }
    // Has to come before the three fields below, which would make the body non-empty each time.
    // With no profile and no parameters, fetch then sends the same values in the URL alone.
    if (body.empty())
        return std::nullopt;
    // Set last, so a parameter of the same name cannot replace the host's own values.
    body["appName"] = m_host.name();
    body["appVersion"] = m_host.version();
    body["anonymousUUID"] = OVUpdater::anonymousUUID();
    try {
        // dump throws when a string is not valid UTF-8. The failure is passed on as an OVError,
        // the type that fetch catches.
        return body.dump(2);
    } catch (const nlohmann::json::exception& failure) {
        OVLog(1, "%s", "ERROR making json string for update info");
        OVLog(1, "%s", failure.what());
        throw OVUpdateMakeError(
            localized("The update feed could not be requested.", "feed error"),
            localized("The information sent with the request is not valid text.", "feed error"));
    }
}

void OVUpdateFeed::fetch() {
    // The closure holds a shared_ptr to the feed, which keeps it alive until the request has
    // finished even if nobody else holds it.
    updateFeedQueue().async([self = shared_from_this()] {
        http::HttpRequest request;
        request.url = self->URLWithParameters();
        request.timeout = std::chrono::seconds(30);
        request.maxRedirects = 5;
        request.maxResponseBytes = kMaximumFeed;
        // Has its own try block so that a body that cannot be built is reported as it is, and not
        // wrapped as a network error by completeWithLoadingError.
        try {
            if (auto body = self->requestBody()) {
                request.method = "POST";
                request.body = std::move(*body);
                request.headers.push_back("Content-Type: application/json");
            }
        } catch (const OVError& error) {
            self->completedWithError(error);
            return;
        }
        try {
            const http::HttpResponse response = http::performHttpRequest(request);
            self->completeWithResponse(response.status, response.contentType, response.body);
        } catch (const OVError& error) {
            self->completeWithLoadingError(error);
        }
    });
}

void OVUpdateFeed::completeWithLoadingError(const OVError& loadingError) {
    completedWithError(errorForLoading(loadingError));
}

void OVUpdateFeed::completeWithResponse(long status, const std::string& contentType,
                                        const std::string& body) {
    // Only 200 is accepted; other success codes, such as 204, are errors here as well.
    if (status != 200) {
        completedWithError(errorForHTTPStatus(status));
        return;
    }
    if (mediaType(contentType) != "application/json") {
        completedWithError(errorForInvalidFormat());
        return;
    }
    parseJSONData(body);
}

OVError OVUpdateFeed::errorForLoading(const OVError& loadingError) {
    std::string reason;
    // Takes the most specific text there is: the loading error's reason, else its description
    // inside a sentence, else a general sentence. The original error stays attached as the
    // underlying one.
    if (!loadingError.failureReason().empty())
        reason = loadingError.failureReason();
    else if (!loadingError.description().empty())
        reason = localized("An error (%s) occurred during the download.", "feed error",
                           loadingError.description().c_str());
    else
        reason = localized("An error occurred during the download.", "feed error");
    OVError error = OVUpdateMakeError(
        localized("Could not check for updates because of a network error.", "feed error"),
        std::move(reason), localized("Try again, or check the website for updates.", "feed error"));
    error.addUnderlyingError(loadingError);
    return error;
}

OVError OVUpdateFeed::errorForHTTPStatus(long status) {
    return OVUpdateMakeError(
        localized("The update feed could not be retrieved. Check the website for updates.",
                  "feed error"),
        localized("An http status of %ld occurred when accessing the feed.", "feed error", status));
}

OVError OVUpdateFeed::errorForInvalidFormat() {
    return OVUpdateMakeError(
        localized("The update feed could not be processed. Check the website for updates.",
                  "feed error"),
        localized("The format of the update feed is invalid.", "feed error"));
}

void OVUpdateFeed::parseJSONData(const std::string& body) {
    const nlohmann::json feed = parseJsonOrDiscarded(body);
    if (feed.is_discarded() || !feed.is_object()) {
        completedWithError(errorForInvalidFormat());
        return;
    }
    const auto now = std::chrono::system_clock::now();
    // Filled locally and moved into m_tracks at the end, so a malformed track further on rejects
    // the whole feed without leaving some of its tracks behind.
    std::map<std::string, std::shared_ptr<OVUpdateTrack>> tracks;
    for (const auto& [key, items] : feed.items()) {
        if (!items.is_array()) {
            completedWithError(errorForInvalidFormat());
            return;
        }
        OVUpdateList updates;
        OVUpdatePostList posts;
        for (const nlohmann::json& item : items) {
            if (!item.is_object()) {
                completedWithError(errorForInvalidFormat());
                return;
            }
            // An item with a missing, non-text or unknown type is skipped, as is one that
            // fromDictionary cannot read; only an item that is not an object fails the feed.
            const auto type = item.find("type");
            const std::string kind =
                type != item.end() && type->is_string() ? type->get<std::string>() : "";
            if (kind == "post" || kind == "post.v2") {
                auto post = OVUpdatePost::fromDictionary(item);
                if (!post)
                    continue;
                const auto end = post->endDate();
                // A post without an end date is kept, and so is one that ends exactly now.
                if (!end || *end >= now)
                    posts.push_back(std::make_shared<OVUpdatePost>(std::move(*post)));
            } else if (kind == "build") {
                if (auto update = OVUpdate::fromDictionary(item)) {
                    update->trackName = key;
                    updates.push_back(std::move(update));
                }
            }
        }
        OVUpdateList all = OVUpdater::filterUpdatesExpiringBefore(updates, now);
        all = OVUpdater::filterItems(all, std::nullopt, m_host.systemVersionString());
        all = OVUpdater::sortUpdatesByVersion(std::move(all), false);
        // Drawn from the list already filtered and sorted above, this time with the host's version
        // given.
        OVUpdateList relevant =
            OVUpdater::filterItems(all, m_host.version(), m_host.systemVersionString());
        OVUpdatePostList relevantPosts =
            OVUpdater::filterItems(posts, m_host.version(), m_host.systemVersionString());
        // The track is stored under its lower-case name, so "Release" is found as "release" below,
        // while each update keeps the key as the feed spelled it.
        const std::string name = lowered(key);
        tracks[name] = std::make_shared<OVUpdateTrack>(name, std::move(all), std::move(relevant),
                                                       std::move(relevantPosts));
    }
    m_tracks = std::move(tracks);
    if (const auto release = m_tracks.find("release"); release != m_tracks.end())
        m_releaseTrackRelevantUpdates = release->second->relevantUpdates();
    completedWithError(std::nullopt);
}

void OVUpdateFeed::completedWithError(const std::optional<OVError>& error) {
    // The handler is taken out and the member cleared before the call, so a second completion
    // finds none and returns. The explicit nullptr is needed because a moved-from std::function
    // may still hold something.
    CompletionHandler handler = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    if (!handler)
        return;
    if (error)
        handler(nullptr, error);
    else
        handler(shared_from_this(), std::nullopt);
}

} // namespace ov
