// The one error type of the secret store: what went wrong, as a code callers can act on.
//
// Thrown by every SecretStore operation; the message never contains a secret.
#pragma once

#include <stdexcept>
#include <string>

namespace cw::keychain {

// The domain of a KeychainError carried as an ov::OVError; the code is the KeychainErrorCode.
inline constexpr const char* kKeychainErrorDomain = "cw.keychain";

enum class KeychainErrorCode {
    // No Secret Service answers on the session bus (no bus, or no keyring daemon on it).
    serviceUnavailable,
    // An item with the same service and account already exists.
    duplicateItem,
    // No item carries the given reference.
    itemNotFound,
    // The Secret Service refused or failed the request (locked collection, dismissed prompt, ...).
    failed,
};

class KeychainError : public std::runtime_error {
public:
    KeychainError(KeychainErrorCode code, const std::string& message)
        : std::runtime_error(message), m_code(code) {}

    [[nodiscard]] KeychainErrorCode code() const noexcept { return m_code; }

private:
    KeychainErrorCode m_code;
};

} // namespace cw::keychain
