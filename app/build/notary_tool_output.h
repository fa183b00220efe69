// What the build reads from notarytool's `--output-format json` answers: a JSON object whose
// text fields "id", "status", "statusSummary" and "message" and whose list of "issues" decide the
// notarization sub-steps. The tool's output is outside input (it relays the notary service), so
// anything — no JSON, another value, fields of other types, deep nesting — reads as what it lacks.
//
// Pure function; any thread; never throws.
#pragma once

#include <optional>
#include <string>

namespace cw {

struct NotaryToolOutput {
    // False when the output is no JSON object; every field below is then empty.
    bool isObject = false;
    // Each present only when the object has it as a text.
    std::optional<std::string> id;
    std::optional<std::string> status;
    std::optional<std::string> statusSummary;
    std::optional<std::string> message;
    // The object has "issues" as an array whose elements are all texts (the service's list of
    // what is wrong with the package).
    bool listsIssues = false;

    // notarytool's answer that the service has no log for the request (yet): a message saying
    // so and no status.
    [[nodiscard]] bool isLogNotYetAvailable() const;
};

[[nodiscard]] NotaryToolOutput readNotaryToolOutput(const std::string& output);

} // namespace cw
