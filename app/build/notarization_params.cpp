#include "app/build/notarization_params.h"

#include "app/build/build_error.h"

namespace cw {

std::vector<std::string>
NotarizationParams::appendCredentialArguments(std::vector<std::string> arguments) const {
    if (keychain) {
        arguments.insert(arguments.end(), {"--keychain-profile", keychain->profileName});
        if (keychain->keychainPath) {
            arguments.insert(arguments.end(), {"--keychain", *keychain->keychainPath});
        }
    } else if (apiKey) {
        arguments.insert(arguments.end(), {"--issuer", apiKey->issuerID, "--key",
                                           apiKey->keyFilePath, "--key-id", apiKey->keyID});
    } else if (appSpecificPassword) {
        arguments.insert(arguments.end(),
                         {"--apple-id", appSpecificPassword->appleID, "--password",
                          appSpecificPassword->password, "--team-id", appSpecificPassword->teamID});
    } else {
        throw BuildError::validationError(
            "There are not enough credentials to notarize the installer.");
    }
    return arguments;
}

} // namespace cw
