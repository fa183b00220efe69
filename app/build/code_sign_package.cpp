#include "app/build/code_sign_package.h"

#include "app/build/build_error.h"
#include "app/build/build_file_operations.h"
#include "app/build/build_installer_operation.h"

#include <cerrno>
#include <filesystem>

namespace cw {

namespace {

namespace fs = std::filesystem;

// Moves the product into place; across file systems (the working tree usually lives in the
// temporary folder) as a copy followed by the removal of the original.
void moveItem(const fs::path& from, const fs::path& to) {
    std::error_code code;
    fs::rename(from, to, code);
    if (!code) {
        return;
    }
    if (code != std::errc::cross_device_link) {
        throw fileSystemError(code, from);
    }
    copyItem(from, to);
    removeItem(from);
}

} // namespace

void codeSignPackage(BuildInstallerOperation& operation) {
    operation.logStep("Code Signing Package");
    const fs::path source = operation.temporaryPackageURL();
    const fs::path destination = operation.installerDestinationURL();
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
        try {
            removeItem(destination);
        } catch (const std::exception&) {
            // Nothing there, or something the move will then fail on.
        }
        moveItem(source, destination);
    } else {
        const std::optional<std::string>& identity =
            given.codeSigningIdentity ? given.codeSigningIdentity
                                      : operation.installer().codeSigningIdentity;
        std::vector<std::string> arguments;
        if (identity) {
            arguments = {"--sign", *identity};
        }
        arguments.push_back(source.string());
        arguments.push_back(destination.string());
        if (itemExists(destination)) {
            removeItem(destination);
        }
        ExecuteResult result = operation.execute("/usr/bin/productsign", arguments, std::nullopt,
                                                 true, &operation.log(), true, true);
        if (result.status != 0) {
            if (!identity) {
                operation.log().appendLine(
                    "No code signing identity is set: choose one in the installer's settings, or "
                    "give one to the command-line tool with -identity.",
                    false);
            }
            throw BuildError::taskError("Building the installer package failed.",
                                        std::move(result));
        }
    }
    operation.finishStep();
}

} // namespace cw
