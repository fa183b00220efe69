#include "foundation/json_parsing.h"

namespace ov {

namespace {

// Refuses the array or object that would open level kJsonNestingLimit + 1. The callback sees
// the depth of the values already open, so the outermost array starts at depth 0.
bool checkNesting(int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kJsonNestingLimit)
        throw JsonNestingError();
    return true;
}

} // namespace

JsonNestingError::JsonNestingError()
    : OVError(kCocoaErrorDomain, 3840,
              "The data couldn\u2019t be read because it isn\u2019t in the correct format.") {
    setFailureReason("The JSON text nests deeper than " + std::to_string(kJsonNestingLimit) +
                     " levels.");
}

nlohmann::json parseJson(std::string_view text) {
    return nlohmann::json::parse(text, checkNesting);
}

nlohmann::json parseJsonOrDiscarded(std::string_view text) noexcept {
    try {
        return nlohmann::json::parse(text, checkNesting, /*allow_exceptions=*/false);
    } catch (const JsonNestingError&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    } catch (const std::exception&) {
        // Only memory exhaustion is left; an answer that could not be held is no answer.
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

} // namespace ov
