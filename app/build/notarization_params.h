// The notarization credentials chosen for one build: exactly one of three kinds is present.
//
// A plain value; any thread.
#pragma once

#include <optional>
#include <string>

namespace cw {

struct NotarizationParams {
    struct AppSpecificPassword {
        std::string appleID;
        std::string teamID;
        std::string password;
        bool operator==(const AppSpecificPassword&) const = default;
    };
    struct APIKey {
        std::string keyID;
        std::string keyFilePath;
        std::string issuerID;
        bool operator==(const APIKey&) const = default;
    };
    struct Keychain {
        std::string profileName;
        std::optional<std::string> keychainPath;
        bool operator==(const Keychain&) const = default;
    };

    std::optional<AppSpecificPassword> appSpecificPassword;
    std::optional<APIKey> apiKey;
    std::optional<Keychain> keychain;

    bool operator==(const NotarizationParams&) const = default;
};

} // namespace cw
