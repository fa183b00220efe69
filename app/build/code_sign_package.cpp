#include "app/build/code_sign_package.h"

#include "app/build/build_error.h"
#include "app/build/build_installer_operation.h"

#include <filesystem>

namespace cw {

namespace fs = std::filesystem;

void codeSignPackage(BuildInstallerOperation& operation) {
    operation.logStep("Code Signing Package");
    const fs::path source = operation.temporaryPackageURL();
    const CommandLineBuildParams& given = operation.cmdLineParams();

    if (given.skipCodeSigningAndNotarization ||
        operation.installer().gatekeeperScheme == GatekeeperScheme::none) {
        operation.log().appendLine("Not code signing.", false);
        if (given.codeSigningIdentity && !given.skipCodeSigningAndNotarization) {
            operation.log().appendLine(
                "The identity given with -identity is ignored: the installer's code signing "
                "scheme is \"none\". Choose code signing in the installer's settings to sign.",
                false);
        }
        // One rename replaces what is at the destination, so a failed move leaves it as it was.
        operation.destinationPlacement().place(source);
    } else {
        const std::optional<std::string>& identity =
            given.codeSigningIdentity ? given.codeSigningIdentity
                                      : operation.installer().codeSigningIdentity;
        std::vector<std::string> arguments;
        if (identity) {
            arguments = {"--sign", *identity};
        }
        // The signed product is written beside the destination and put in place only when the
        // signing succeeded, so a failed signing keeps the package that was there.
        DestinationPlacement& placement = operation.destinationPlacement();
        const fs::path signedProduct = placement.scratchFile();
        arguments.push_back(source.string());
        arguments.push_back(signedProduct.string());
        ExecuteResult result =
            operation.execute("/usr/bin/productsign", arguments, {.log = &operation.log()});
        if (result.status != 0) {
            placement.removeScratch();
            if (!identity) {
                operation.log().appendLine(
                    "No code signing identity is set: choose one in the installer's settings, or "
                    "give one to the command-line tool with -identity.",
                    false);
            }
            throw BuildError::taskError("Building the installer package failed.",
                                        std::move(result));
        }
        placement.place(signedProduct);
    }
    operation.finishStep();
}

} // namespace cw
