// The choice of the notarization credentials for one build: those given on the command line, else
// the project's saved notarization account.
//
// Thread rules: the operation's thread. The account's password is read from the secret store at
// the moment of the choice.
//
// Failures: BuildError::notarizationError when the project asks for notarization but its account
// is missing, unknown or incomplete. No password is ever written to the log.
#pragma once

#include "app/build/notarization_params.h"

#include <optional>

namespace cw {

class BuildInstallerOperation;
class NotarizationCenter;

// The step "Getting credentials for notarization…": the choice, then "Done", one progress unit
// and the cancellation test. Returns the chosen credentials, or none when the build does not
// notarize.
std::optional<NotarizationParams> chooseNotarizationCredentials(BuildInstallerOperation& operation);
std::optional<NotarizationParams> chooseNotarizationCredentials(BuildInstallerOperation& operation,
                                                                NotarizationCenter& center);

// Fills `params` from the operation's command-line parameters, else from the installer's
// Gatekeeper scheme and its notarization account in `center`; leaves it empty when the build does
// not notarize. Writes one line into the log saying where the credentials came from.
void chooseNotarizationParams(BuildInstallerOperation& operation,
                              std::optional<NotarizationParams>& params,
                              NotarizationCenter& center);

} // namespace cw
