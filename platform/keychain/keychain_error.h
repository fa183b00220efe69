// The one error type of the secret store: what went wrong, as a code callers can act on.
//
// Thrown by every SecretStore operation; the message never contains a secret. An ov::OVError of
// the keychain domain, so one catch clause of the system's error reports it too.
#pragma once

#include "foundation/ov_error.h"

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

class KeychainError : public ov::OVError {
public:
    KeychainError(KeychainErrorCode code, const std::string& message)
        : ov::OVError(kKeychainErrorDomain, static_cast<int>(code), message), m_code(code) {}

    // The code as the enumeration (OVError::code() gives the same as a number).
    [[nodiscard]] KeychainErrorCode code() const noexcept { return m_code; }

private:
    KeychainErrorCode m_code;
};

} // namespace cw::keychain
