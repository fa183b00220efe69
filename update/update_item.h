// What the update feed offers besides its tracks: the conditions under which an item applies, the
// news posts, and the base that updates and posts share.
//
// Values are filled while a feed is parsed (on the feed's thread) and only read once the feed has
// been delivered; any thread may then read them. Nothing here throws: a date text that cannot be
// read gives no date.
#pragma once

#include "foundation/plist_value.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

using OVDate = std::chrono::system_clock::time_point;

// The feed's dates: "yyyy-MM-dd HH:mm:ss" in America/Los_Angeles, read the same way whatever the
// user's locale and calendar.
[[nodiscard]] std::optional<OVDate> OVUpdateDateFromString(std::string_view text);

// Launch conditions: 1 = first launch, 2 = not the first launch, 0 = any.
enum OVUpdateConditionLaunch : unsigned {
    OVUpdateConditionLaunchAny = 0,
    OVUpdateConditionLaunchFirst = 1,
    OVUpdateConditionLaunchNotFirst = 2,
};

// "first" → 1, "notFirst" → 2, "any" → 0, anything else (also none) → 2.
[[nodiscard]] unsigned OVUpdateConditionLaunchFromString(const std::optional<std::string>& text);
[[nodiscard]] bool OVUpdateConditionLaunchSatisfied(unsigned condition, unsigned current);

// When a post is shown: 0 = when the feed arrives, 1 = at quit, 2 = passively.
enum OVUpdatePostDisplayTime : unsigned {
    OVUpdatePostDisplayTimeDefault = 0,
    OVUpdatePostDisplayTimeAtQuit = 1,
    OVUpdatePostDisplayTimePassive = 2,
};
[[nodiscard]] unsigned OVUpdatePostDisplayTimeFromString(const std::optional<std::string>& text);

struct OVUpdateItemConditions {
    std::optional<std::string> minimumAppBuild;
    std::optional<std::string> maximumAppBuild;
    std::optional<std::string> minimumSystemVersion;
    std::optional<std::string> maximumSystemVersion;
    unsigned launch = OVUpdateConditionLaunchNotFirst;

    // From an item's "minBuild", "maxBuild", "minSystemVersion", "maxSystemVersion", "launch".
    [[nodiscard]] static OVUpdateItemConditions
    conditionsFromDictionary(const nlohmann::json& item);
    friend bool operator==(const OVUpdateItemConditions&, const OVUpdateItemConditions&) = default;
};

// What holds for the running application, as the host describes it.
struct OVUpdateCurrentConditions {
    unsigned launch = OVUpdateConditionLaunchAny;
};

struct OVUpdateSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const OVUpdateSize&, const OVUpdateSize&) = default;
};

// "{640, 480}" → 640×480; anything else → zero.
[[nodiscard]] OVUpdateSize OVUpdateSizeFromString(std::string_view text);

// The part of updates and news posts that the relevance tests read.
class OVUpdateItem {
public:
    virtual ~OVUpdateItem() = default;

    std::string title;
    std::optional<std::string> dateString;
    OVUpdateItemConditions conditions;
    OVUpdateSize preferredDisplaySize;

    // Read from dateString on every call.
    [[nodiscard]] virtual std::optional<OVDate> date() const;
};

class OVUpdatePost : public OVUpdateItem {
public:
    std::optional<std::string> postURL;
    unsigned displayTime = OVUpdatePostDisplayTimeDefault;
    std::optional<std::string> endDateString;

    [[nodiscard]] std::optional<OVDate> endDate() const;
    // {"date": dateString, "title": title}: names the post in the record of handled posts.
    [[nodiscard]] PlistValue identifier() const;

    // A post from its feed entry; none without "postURL" or "url" (then `failureReason` is set
    // when given).
    [[nodiscard]] static std::optional<OVUpdatePost>
    fromDictionary(const nlohmann::json& item, std::string* failureReason = nullptr);
};

} // namespace ov
