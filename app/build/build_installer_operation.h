// The operation that builds one installer: its run() goes through every step of a build in a
// fixed order on the operation's thread, decides from the first error whether the build failed or
// was cancelled, reports the outcome to its build process on the main queue, and removes the
// build's working tree whatever the outcome.
//
// Order: the section "Building Installer Package"; "Validating Installer"; "Creating Temporary
// Directories"; for each component either the three staging steps and its package step, or the
// copy of its pre-built package; then the slots of BuildSteps after staging; then "Cleaning Up".
//
// Thread rules: run() once, on the operation's own thread; the staging and validation members on
// that thread too. reportStatus() and reportFailure() run on the main thread. cancel() from any
// thread (see PIOperation).
//
// Failures: run() never throws; every error ends the build and is written to the log. The steps
// throw BuildError or the file system's errors (ov::OVError of the POSIX domain).
#pragma once

#include "app/build/build_delegate.h"
#include "app/build/build_steps.h"
#include "app/build/command_line_build_params.h"
#include "app/build/destination_placement.h"
#include "app/build/notarization_params.h"
#include "app/build/pi_operation.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace cw {

class BuildInstallerOperation : public PIOperation {
public:
    // Made by BuildProcess::start(). `steps` are the steps after staging (normally
    // BuildSteps::standard()). `temporaryFolder` is where the private working tree goes.
    [[nodiscard]] static std::shared_ptr<BuildInstallerOperation>
    make(std::shared_ptr<BuildLog> log, std::shared_ptr<const PkgInstaller> installer,
         std::filesystem::path destinationURL, CommandLineBuildParams cmdLineParams,
         std::weak_ptr<BuildDelegate> buildDelegate, BuildSteps steps,
         std::filesystem::path temporaryFolder);

    // The whole build, on the calling thread (the operation's).
    void run();

    // Main thread. Passes the status to the build delegate, when there is one.
    void reportStatus(BuildProcessStatus status);
    // Main thread. Reports the failure, or `cancelled` when the operation was cancelled by now.
    void reportFailure(std::exception_ptr error);
    // Any thread: queues reportStatus() on the main queue (used by the notarization steps to show
    // that the build waits for the notary service).
    void queueStatusReport(BuildProcessStatus status);

    [[nodiscard]] const CommandLineBuildParams& cmdLineParams() const { return m_cmdLineParams; }
    // Chosen by the notarization step; absent until then.
    [[nodiscard]] const std::optional<NotarizationParams>& notarizationParams() const {
        return m_notarizationParams;
    }
    void setNotarizationParams(std::optional<NotarizationParams> params) {
        m_notarizationParams = std::move(params);
    }
    // The notary service's request id, set by the upload.
    [[nodiscard]] const std::optional<std::string>& notarizationServicePackageUUID() const {
        return m_notarizationServicePackageUUID;
    }
    void setNotarizationServicePackageUUID(std::optional<std::string> uuid) {
        m_notarizationServicePackageUUID = std::move(uuid);
    }

    // How the product reaches installerDestinationURL(); made on first use. Its scratch folder is
    // removed at the end of the build, whatever the outcome.
    [[nodiscard]] DestinationPlacement& destinationPlacement();

    // The project document the installer was read from, when known: validation refuses it as the
    // destination. Set before run().
    void setDocumentURL(std::optional<std::filesystem::path> documentURL) {
        m_documentURL = std::move(documentURL);
    }

    // The progress units this build will complete when every step runs.
    [[nodiscard]] std::int64_t expectedProgress() const;

    // The step "Validating Installer", and its checks (which log the issues and throw
    // BuildError::validationError when there are any).
    void validateInstaller();
    void checkInstaller();

    // The step "Creating Temporary Directories", and its work: the private working tree with
    // "Build", "Resources" and each component's "Root", "Resources" and "Scripts".
    void createTemporaryFolders();
    void makeTemporaryFolders();

    // Staging of a component built from files, each called inside its step by run().
    void copyComponentFiles(const PkgComponent& component);
    void copyScripts(const PkgComponent& component);
    void copyExtraFiles(const PkgComponent& component);

private:
    BuildInstallerOperation(std::shared_ptr<BuildLog> log,
                            std::shared_ptr<const PkgInstaller> installer,
                            std::filesystem::path destinationURL,
                            CommandLineBuildParams cmdLineParams,
                            std::weak_ptr<BuildDelegate> buildDelegate, BuildSteps steps,
                            std::filesystem::path temporaryFolder);

    void runSteps();
    void runComponentSteps(const PkgComponent& component);
    void runUnitStep(const std::string& name, const std::function<void()>& work);
    void cleanUp();
    [[nodiscard]] std::shared_ptr<BuildInstallerOperation> self();

    std::weak_ptr<BuildDelegate> m_buildDelegate;
    CommandLineBuildParams m_cmdLineParams;
    std::optional<NotarizationParams> m_notarizationParams;
    std::optional<std::string> m_notarizationServicePackageUUID;
    BuildSteps m_steps;
    std::filesystem::path m_temporaryFolderParent;
    std::optional<std::filesystem::path> m_documentURL;
    std::unique_ptr<DestinationPlacement> m_destinationPlacement;
};

} // namespace cw
