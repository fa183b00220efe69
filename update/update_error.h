// The errors of the update framework: domain "OVUpdater", code 0, with a description, a failure
// reason and a recovery suggestion for the user.
//
// Any thread; plain values.
#pragma once

#include "foundation/ov_error.h"

#include <string>

namespace ov {

// The domain of the framework's own errors.
inline constexpr const char* kOVUpdaterErrorDomain = "OVUpdater";
// The domain of the update controller's connection errors.
inline constexpr const char* OVUpdateErrorDomain = "com.orvane.orvaneupdate";

[[nodiscard]] OVError OVUpdateMakeError(std::string description, std::string failureReason = {},
                                        std::string recoverySuggestion = {});

} // namespace ov
