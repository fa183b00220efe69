// The last working step of a build that notarized its product: the security assessment tool is
// asked whether assessments and Developer ID are enabled here, then whether the product at the
// destination would be accepted for installation. A product that is not accepted fails the build;
// it stays at its destination, notarized and stapled.
//
// Thread rules: the operation's thread; each run of spctl blocks it until the tool exits, and
// cancelling the build terminates the running tool.
//
// Failures: BuildError::taskError (carrying the run's status and output) when the status query
// fails or the product is not accepted; BuildError::cancelled at the end of a cancelled build's
// step.
#pragma once

namespace cw {

class BuildInstallerOperation;

// "Verifying code signature...", or only one progress unit, without a word in the log, when the
// build did not notarize (signing skipped on the command line, no Gatekeeper scheme, or no
// notarization credentials chosen).
void verifyPackage(BuildInstallerOperation& operation);

} // namespace cw
