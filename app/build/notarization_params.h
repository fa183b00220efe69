// The notarization credentials chosen for one build: exactly one of three kinds is present.
//
// A plain value; any thread. appendCredentialArguments() throws BuildError when no kind is
// present.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cw {

class NotarizationKeyFile;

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
        // For a key taken from a saved account: the temporary file at keyFilePath, removed when
        // the last copy of these credentials ends.
        std::shared_ptr<const NotarizationKeyFile> temporaryKeyFile = nullptr;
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

    // `arguments` followed by the notarytool options of the credentials, the first present kind
    // winning in the order keychain, API key, password:
    //   "--keychain-profile" NAME ["--keychain" PATH]
    //   "--issuer" ISSUER "--key" FILE "--key-id" KEY
    //   "--apple-id" ID "--password" PASSWORD "--team-id" TEAM
    // Throws BuildError::validationError when no kind is present. The password is an argument
    // here; the build log masks the value after "--password" when it writes the command line.
    [[nodiscard]] std::vector<std::string>
    appendCredentialArguments(std::vector<std::string> arguments) const;

    bool operator==(const NotarizationParams&) const = default;
};

} // namespace cw
