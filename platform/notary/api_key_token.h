// App Store Connect API keys and the short-lived ES256 tokens made from them, which authorise
// every request to the Notary API.
//
// Any thread. Failures throw NotaryError (invalidKey for a key that is not a P-256 private key,
// fileSystem for a key file that cannot be read). The key's text stays in memory; no error text
// ever quotes it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace cw::notary {

struct ApiKey {
    std::string keyId;
    std::string issuerId;
    std::string privateKeyPem; // PKCS#8 PEM of a P-256 key, as the .p8 file holds it
};

// Reads a .p8 file (at most 64 KiB) and checks that it holds a P-256 private key.
[[nodiscard]] ApiKey loadApiKey(const std::filesystem::path& keyFile, std::string keyId,
                                std::string issuerId);

// Throws invalidKey unless the PEM holds a P-256 private key.
void checkApiKey(const ApiKey& key);

// The service refuses tokens that live longer than 20 minutes.
inline constexpr std::chrono::seconds kMaximumTokenLifetime{20 * 60};

// A JWT for the Notary API: ES256 over header and claims, the signature as raw r‖s.
[[nodiscard]] std::string makeApiKeyToken(const ApiKey& key,
                                          std::chrono::system_clock::time_point now,
                                          std::chrono::seconds lifetime = std::chrono::minutes(15));

} // namespace cw::notary
