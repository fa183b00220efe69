// The signing and notarization overrides that the command-line tool gives a build.
//
// A plain value, copied into each build; any thread. The empty value (no skip, nothing set) is
// what every build starts with and what the application always uses. A field holding the empty
// text counts as set.
#pragma once

#include <optional>
#include <string>

namespace cw {

struct CommandLineBuildParams {
    bool skipCodeSigningAndNotarization = false;
    std::optional<std::string> codeSigningIdentity;
    std::optional<std::string> notarizationAppleID;
    std::optional<std::string> notarizationPassword;
    std::optional<std::string> notarizationTeamID;
    std::optional<std::string> notarizationIssuerID;
    std::optional<std::string> notarizationKeyID;
    std::optional<std::string> notarizationKeyFilePath;
    std::optional<std::string> notarizationKeychainProfileName;
    std::optional<std::string> notarizationKeychainPath;

    bool operator==(const CommandLineBuildParams&) const = default;
};

} // namespace cw
