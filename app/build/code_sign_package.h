// The build step "Code Signing Package": puts the product at the build's destination, signed with
// productsign when the project (or the command line) asks for signing, moved there unsigned
// otherwise.
//
// Thread rules: the operation's thread; productsign runs as the operation's current task, so a
// cancellation ends it.
//
// Failures: BuildError::taskError "Building the installer package failed." when productsign
// fails; the file system's error (ov::OVError of the POSIX domain) when the unsigned product
// cannot be moved or a file at the destination cannot be removed before signing.
#pragma once

namespace cw {

class BuildInstallerOperation;

void codeSignPackage(BuildInstallerOperation& operation);

} // namespace cw
