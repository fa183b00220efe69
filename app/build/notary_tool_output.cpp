#include "app/build/notary_tool_output.h"

#include "foundation/json_parsing.h"

#include <nlohmann/json.hpp>

namespace cw {

namespace {

// What notarytool says, as its message, when the service has no log for the request (yet).
constexpr const char* kLogNotYetAvailable = "Submission log is not yet available";

std::optional<std::string> textValue(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool isArrayOfTexts(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) {
        return false;
    }
    for (const nlohmann::json& element : *found) {
        if (!element.is_string()) {
            return false;
        }
    }
    return true;
}

} // namespace

bool NotaryToolOutput::isLogNotYetAvailable() const {
    return isObject && !status && message &&
           message->find(kLogNotYetAvailable) != std::string::npos;
}

NotaryToolOutput readNotaryToolOutput(const std::string& output) {
    NotaryToolOutput result;
    const nlohmann::json parsed = ov::parseJsonOrDiscarded(output);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return result;
    }
    result.isObject = true;
    result.id = textValue(parsed, "id");
    result.status = textValue(parsed, "status");
    result.statusSummary = textValue(parsed, "statusSummary");
    result.message = textValue(parsed, "message");
    result.listsIssues = isArrayOfTexts(parsed, "issues");
    return result;
}

} // namespace cw
