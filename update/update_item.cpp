/*
 * Turns the loose JSON entries of the update feed into typed conditions and news posts. Lookups go
 * through textOf(), so a missing key and a value of the wrong type look alike, and the converters
 * then fall back to their defaults. Dates stay as the feed's text and are parsed when asked for,
 * so a post with an unreadable date still loads. Only the lack of an address makes
 * fromDictionary() refuse a post.
 */
#include "update/update_item.h"

#include "foundation/civil_time.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace ov {

namespace {

constexpr const char* kFeedTimeZone = "America/Los_Angeles";

// Nothing is converted: a build given as the number 120 instead of the text "120" counts as
// absent.
std::optional<std::string> textOf(const nlohmann::json& item, const char* key) {
    const auto found = item.find(key);
    if (found == item.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::optional<OVDate> OVUpdateDateFromString(std::string_view text) {
    const auto civil = parseCivilTime(text);
    if (!civil)
        return std::nullopt;
    return instantOfCivilTime(*civil, kFeedTimeZone);
}

unsigned OVUpdateConditionLaunchFromString(const std::optional<std::string>& text) {
    if (text == "first")
        return OVUpdateConditionLaunchFirst;
    if (text == "any")
        return OVUpdateConditionLaunchAny;
    return OVUpdateConditionLaunchNotFirst;
}

// A condition other than 1 and 2 fits whatever the current launch is. The current value is no
// wildcard, though: condition 2 against current 0 fails, as does 1 against 2.
bool OVUpdateConditionLaunchSatisfied(unsigned condition, unsigned current) {
    return condition == current || (condition != OVUpdateConditionLaunchFirst &&
                                    condition != OVUpdateConditionLaunchNotFirst);
}

unsigned OVUpdatePostDisplayTimeFromString(const std::optional<std::string>& text) {
    if (text == "atQuit")
        return OVUpdatePostDisplayTimeAtQuit;
    if (text == "passive")
        return OVUpdatePostDisplayTimePassive;
    return OVUpdatePostDisplayTimeDefault;
}

OVUpdateItemConditions
OVUpdateItemConditions::conditionsFromDictionary(const nlohmann::json& item) {
    OVUpdateItemConditions conditions;
    conditions.minimumAppBuild = textOf(item, "minBuild");
    conditions.maximumAppBuild = textOf(item, "maxBuild");
    conditions.minimumSystemVersion = textOf(item, "minSystemVersion");
    conditions.maximumSystemVersion = textOf(item, "maxSystemVersion");
    conditions.launch = OVUpdateConditionLaunchFromString(textOf(item, "launch"));
    return conditions;
}

OVUpdateSize OVUpdateSizeFromString(std::string_view text) {
    double width = 0;
    double height = 0;
    char close = 0;
    const std::string copy(text);
    // The final %c must read the closing brace, hence three conversions: "{640, 480" yields only
    // two and gives the zero size.
    if (std::sscanf(copy.c_str(), " { %lf , %lf %c", &width, &height, &close) == 3 && close == '}')
        return {width, height};
    return {};
}

std::optional<OVDate> OVUpdateItem::date() const {
    return dateString ? OVUpdateDateFromString(*dateString) : std::nullopt;
}

std::optional<OVDate> OVUpdatePost::endDate() const {
    return endDateString ? OVUpdateDateFromString(*endDateString) : std::nullopt;
}

// Holds the raw date text, not a parsed time, so a recorded entry matches only while the feed
// spells the date the same way. Without a date the key is left out, not stored empty.
PlistValue OVUpdatePost::identifier() const {
    PlistValue::Dictionary identifier;
    if (dateString)
        identifier["date"] = *dateString;
    identifier["title"] = title;
    return identifier;
}

std::optional<OVUpdatePost> OVUpdatePost::fromDictionary(const nlohmann::json& item,
                                                         std::string* failureReason) {
    OVUpdatePost post;
    post.title = textOf(item, "title").value_or("");
    post.dateString = textOf(item, "date");
    post.endDateString = textOf(item, "endDate");
    post.displayTime = OVUpdatePostDisplayTimeFromString(textOf(item, "display"));
    post.postURL = textOf(item, "postURL");
    // Read after "postURL", so "url" wins when an entry has both.
    if (auto url = textOf(item, "url"))
        post.postURL = std::move(url);
    if (const auto size = textOf(item, "preferredDisplaySize"))
        post.preferredDisplaySize = OVUpdateSizeFromString(*size);
    post.conditions = OVUpdateItemConditions::conditionsFromDictionary(item);
    if (!post.postURL || post.postURL->empty()) {
        if (failureReason)
            *failureReason = "Post lacks URL.";
        return std::nullopt;
    }
    return post;
}

} // namespace ov
