/*
 * Settles which single set of credentials a build uses for notarization, or that it uses none. The
 * sources are tried in a fixed order and the first that applies ends the search: the skip flag, a
 * complete set from the command line, then the account that the project names by uuid. The choice
 * travels in an optional that stays empty when notarizing is not wanted, while missing account
 * data throws a BuildError.
 */
#include "app/build/notarization_credentials.h"

#include "app/build/build_error.h"
#include "app/build/build_installer_operation.h"
#include "app/build/notarization_center.h"
#include "app/build/notarization_key_file.h"

namespace cw {

namespace {

void logLine(BuildInstallerOperation& operation, const std::string& text) {
    operation.log().appendLine(text, false);
}

// An API-key account: notarytool reads the key from a file, so its contents go into a private
// temporary file for as long as the credentials are used.
void chooseAPIKeyAccount(BuildInstallerOperation& operation,
                         std::optional<NotarizationParams>& params,
                         NotarizationIdentity& identity) {
    // Local copies, because the main thread may edit the account during a build: the values
    // checked here are the ones used below.
    const std::string issuerID = identity.issuerID();
    const std::string keyID = identity.keyID();
    if (issuerID.empty() || keyID.empty()) {
        throw BuildError::notarizationError(
            "Building the installer failed because the API key account for notarization has no "
            "issuer ID or no key ID. Check the account in the application settings.");
    }
    // keyContents() reads through password(), which also answers none when the secret store cannot
    // be read, so this error covers that case too.
    const std::optional<std::string> contents = identity.keyContents();
    if (!contents || contents->empty()) {
        throw BuildError::notarizationError(
            "Building the installer failed because the App Store Connect API key for "
            "notarization is missing. Check the API key account in the application settings.");
    }
    logLine(operation, "Using the API key " + keyID + " saved in the application settings.");
    auto keyFile = std::make_shared<const NotarizationKeyFile>(keyID, *contents);
    params = NotarizationParams{};
    // A braced list is evaluated left to right, so the path is read before keyFile is moved from.
    // The moved pointer makes the credentials share ownership of the key file object, which
    // therefore outlives this function.
    params->apiKey =
        NotarizationParams::APIKey{keyID, keyFile->path().string(), issuerID, std::move(keyFile)};
}

} // namespace

std::optional<NotarizationParams>
chooseNotarizationCredentials(BuildInstallerOperation& operation) {
    return chooseNotarizationCredentials(operation, NotarizationCenter::sharedCenter());
}

std::optional<NotarizationParams> chooseNotarizationCredentials(BuildInstallerOperation& operation,
                                                                NotarizationCenter& center) {
    operation.logStep("Getting credentials for notarization\u2026");
    std::optional<NotarizationParams> params;
    chooseNotarizationParams(operation, params, center);
    operation.finishStep();
    return params;
}

// Leaves params untouched when notarizing is not wanted, so callers pass it empty. After an
// exception its content must not be used, since the Apple ID path fills it before its last checks.
void chooseNotarizationParams(BuildInstallerOperation& operation,
                              std::optional<NotarizationParams>& params,
                              NotarizationCenter& center) {
    const CommandLineBuildParams& given = operation.cmdLineParams();
    // Tested first, so it wins even over complete command-line credentials.
    if (given.skipCodeSigningAndNotarization) {
        logLine(operation, "Notarizing not enabled.");
        return;
    }
    // Command-line credentials are taken as given, whatever the project asks: the notary service
    // judges them.
    if (given.notarizationAppleID && given.notarizationPassword && given.notarizationTeamID) {
        logLine(operation, "Using Password-based credentials specified in command line options.");
        params = NotarizationParams{};
        params->appSpecificPassword = NotarizationParams::AppSpecificPassword{
            *given.notarizationAppleID, *given.notarizationTeamID, *given.notarizationPassword};
        return;
    }
    if (given.notarizationIssuerID && given.notarizationKeyID && given.notarizationKeyFilePath) {
        logLine(operation, "Using API Key-based credentials specified in command line options.");
        params = NotarizationParams{};
        // The path is the user's own file, so no key file object is passed along.
        params->apiKey = NotarizationParams::APIKey{
            *given.notarizationKeyID, *given.notarizationKeyFilePath, *given.notarizationIssuerID};
        return;
    }
    if (given.notarizationKeychainProfileName) {
        logLine(operation, "Using Keychain-based credentials specified in command line options.");
        params = NotarizationParams{};
        params->keychain = NotarizationParams::Keychain{*given.notarizationKeychainProfileName,
                                                        given.notarizationKeychainPath};
        return;
    }

    const PkgInstaller& installer = operation.installer();
    if (installer.gatekeeperScheme != GatekeeperScheme::codeSignAndNotarize) {
        logLine(operation, "Notarizing not enabled.");
        return;
    }
    // Here the project does ask for notarizing, so a missing account is an error; an empty result
    // would read as not wanted.
    if (!installer.notarizationIdentity) {
        throw BuildError::notarizationError(
            "Notarizing the installer failed because there are no notarization credentials "
            "specified.");
    }
    // The shared pointer keeps the account alive even if it is removed from the list meanwhile.
    const auto identity = center.identityWithUUID(*installer.notarizationIdentity);
    if (!identity) {
        logLine(operation, "Identity UUID: <" + *installer.notarizationIdentity + ">");
        const auto identities = center.identities();
        if (identities.empty()) {
            logLine(operation, "No Available Identities");
        } else {
            logLine(operation, "Available Identities:");
            for (const auto& available : identities) {
                logLine(operation, "  \u2013 " + available->uuid() + " :: " + available->title());
            }
        }
        throw BuildError::notarizationError("Building the installer failed because the "
                                            "notarization Apple ID and password are missing.");
    }
    // Must precede the password() call below, which for an API-key account would return the key's
    // contents.
    if (identity->isAPIKey()) {
        chooseAPIKeyAccount(operation, params, *identity);
        return;
    }
    const char* const kMissingPassword =
        "Building the installer failed because the Apple ID app-specific password for "
        "notarization is missing. Check the password for the Apple ID in the application "
        "settings.";
    const std::optional<std::string> password = identity->password();
    if (!password) {
        throw BuildError::notarizationError(kMissingPassword);
    }
    params = NotarizationParams{};
    params->appSpecificPassword = NotarizationParams::AppSpecificPassword{
        identity->username(), identity->teamID(), *password};
    // Checked before the empty password: an account lacking both reports the team ID, one with a
    // team but an empty password reaches the last error.
    if (params->appSpecificPassword->teamID.empty()) {
        throw BuildError::notarizationError("notarytool requires the Team ID.\nSpecify a Team ID "
                                            "to use notarytool.\nnotarytool is required to "
                                            "notarize installers.");
    }
    if (password->empty()) {
        throw BuildError::notarizationError(kMissingPassword);
    }
}

} // namespace cw
