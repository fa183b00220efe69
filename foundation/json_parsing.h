// Parsing JSON that comes from outside the program (project documents, the update feed, the
// notary service's answers, tools' output) with a bound on how deeply it nests.
//
// The parser itself copes with any depth, but everything that walks a parsed value recursively
// (dump(), comparison, our own readers) would exhaust the stack on a few hundred kilobytes of
// "[[[[…". Text that nests deeper than kJsonNestingLimit is therefore refused while it is parsed.
//
// Any thread. parseJson throws nlohmann::json::parse_error for text that is no JSON and
// JsonNestingError for text that nests too deeply; parseJsonOrDiscarded throws nothing.
#pragma once

#include "foundation/ov_error.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace ov {

// Arrays and objects within each other; the outermost value is level 1.
inline constexpr int kJsonNestingLimit = 256;

// JSON text nested deeper than kJsonNestingLimit: domain kCocoaErrorDomain, code 3840 (the
// system's "not in the correct format"), failure reason saying the limit.
class JsonNestingError : public OVError {
public:
    JsonNestingError();
};

[[nodiscard]] nlohmann::json parseJson(std::string_view text);

// The parsed value, or a discarded value (is_discarded()) for text that is no JSON or nests
// too deeply.
[[nodiscard]] nlohmann::json parseJsonOrDiscarded(std::string_view text) noexcept;

} // namespace ov
