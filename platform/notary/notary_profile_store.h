// Keychain profiles of notarytool: an API key file's contents with its key id and issuer id, kept
// as one generic password in the secret store under the profile's name, never in a plain file.
//
// Blocks while the Secret Service answers; any thread. Failures throw cw::keychain::KeychainError
// (serviceUnavailable when no Secret Service runs); an item that is not a profile reads as absent.
#pragma once

#include "platform/notary/api_key_token.h"

#include <optional>
#include <string>

namespace cw::notary {

// The secret store's service for profiles; the account is the profile name, preceded by the
// keychain path and a newline when one is given (profiles of different keychains stay apart).
inline constexpr const char* kNotaryProfileService = "notarytool profile";

// Saves the profile, replacing one of the same name.
void saveNotaryProfile(const std::string& profile, const std::string& keychain, const ApiKey& key);

// The profile's key, or nullopt when there is no such profile.
[[nodiscard]] std::optional<ApiKey> loadNotaryProfile(const std::string& profile,
                                                      const std::string& keychain);

} // namespace cw::notary
