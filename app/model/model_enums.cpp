/*
 * Converts model enumerations to the forms used by the Distribution file and the pop-up menu, and
 * settles what counts as a blank text.
 */
#include "app/model/model_enums.h"

#include "app/model/text_helpers.h"

namespace cw {

std::string distributionAlignment(WindowBackgroundPosition position) {
    return lowercasedASCII(std::string(rawValue(position)));
}

int menuItemTag(AfterInstallBehavior behavior) {
    switch (behavior) {
    case AfterInstallBehavior::none:
        return -1;
    case AfterInstallBehavior::restart:
        return 1;
    case AfterInstallBehavior::shutdown:
        return 2;
    case AfterInstallBehavior::logout:
        return 3;
    }
    return -1;
}

std::optional<AfterInstallBehavior> afterInstallBehaviorForTag(int tag) {
    // Searching through menuItemTag keeps both directions in step: a new behaviour needs its tag
    // only there, and it must be distinct, since the first match wins. Tag 3 gives logout.
    for (AfterInstallBehavior behavior : allCases<AfterInstallBehavior>()) {
        if (menuItemTag(behavior) == tag) {
            return behavior;
        }
    }
    return std::nullopt;
}

std::string nonBlank(const std::optional<std::string>& text, std::string_view fallback) {
    if (!text || isBlank(*text)) {
        return std::string(fallback);
    }
    return *text;
}

std::optional<std::string> nilIfBlank(const std::optional<std::string>& text) {
    if (!text || isBlank(*text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace cw
