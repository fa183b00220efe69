// Looks up the notarization ticket of a package in Apple's ticket-delivery service.
//
// Blocks while it asks; any thread. Failures throw NotaryError (transport, httpStatus, or
// invalidResponse for an answer that is neither a ticket nor a "not found").
#pragma once

#include "platform/notary/notary_settings.h"

#include <optional>
#include <string>

namespace cw::notary {

// The ticket's bytes, or nullopt when the service has none for this record name.
[[nodiscard]] std::optional<std::string> lookUpTicket(const NotarySettings& settings,
                                                      const std::string& recordName);

} // namespace cw::notary
