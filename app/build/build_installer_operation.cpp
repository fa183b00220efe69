/*
 * Carries one build from validation to clean-up on the operation's thread and sends its outcome to
 * the delegate on the main thread. Steps signal trouble by throwing, so the first exception skips
 * the remaining steps, and run() sorts it into cancelled or failed. The outcome is queued before
 * the clean-up starts, so the delegate can hear of it while the working tree is still being
 * removed. Functions queued for the main thread hold a shared pointer to the operation, which
 * keeps it alive until they have run.
 */
#include "app/build/build_installer_operation.h"

#include "app/build/build_error.h"
#include "foundation/main_queue.h"

namespace cw {

namespace fs = std::filesystem;

std::shared_ptr<BuildInstallerOperation> BuildInstallerOperation::make(
    std::shared_ptr<BuildLog> log, std::shared_ptr<const PkgInstaller> installer,
    fs::path destinationURL, CommandLineBuildParams cmdLineParams,
    std::weak_ptr<BuildDelegate> buildDelegate, BuildSteps steps, fs::path temporaryFolder) {
    return std::shared_ptr<BuildInstallerOperation>(new BuildInstallerOperation(
        std::move(log), std::move(installer), std::move(destinationURL), std::move(cmdLineParams),
        std::move(buildDelegate), std::move(steps), std::move(temporaryFolder)));
}

BuildInstallerOperation::BuildInstallerOperation(std::shared_ptr<BuildLog> log,
                                                 std::shared_ptr<const PkgInstaller> installer,
                                                 fs::path destinationURL,
                                                 CommandLineBuildParams cmdLineParams,
                                                 std::weak_ptr<BuildDelegate> buildDelegate,
                                                 BuildSteps steps, fs::path temporaryFolder)
    : PIOperation(std::move(log), std::move(installer), std::move(destinationURL)),
      m_buildDelegate(std::move(buildDelegate)), m_cmdLineParams(std::move(cmdLineParams)),
      m_steps(std::move(steps)), m_temporaryFolderParent(std::move(temporaryFolder)) {}

std::shared_ptr<BuildInstallerOperation> BuildInstallerOperation::self() {
    // Valid only while a shared_ptr owns the object, which make() sees to.
    return std::static_pointer_cast<BuildInstallerOperation>(shared_from_this());
}

std::int64_t BuildInstallerOperation::expectedProgress() const {
    return m_steps.progressUnits(installer());
}

void BuildInstallerOperation::run() {
    logSection("Building Installer Package");
    try {
        runSteps();
        queueStatusReport(BuildProcessStatus::done);
    } catch (const BuildError& error) {
        // A cancellation is an outcome of its own, not an error: it is reported as a status and no
        // error is logged here.
        if (error.kind() == BuildError::Kind::cancelled) {
            queueStatusReport(BuildProcessStatus::cancelled);
        } else {
            logError(std::current_exception());
            auto operation = self();
            // The exception is captured here, inside the handler, because std::current_exception()
            // would return null once the function runs on the main thread.
            ov::MainQueue::post([operation, failure = std::current_exception()] {
                operation->reportFailure(failure);
            });
        }
    } catch (...) {
        logError(std::current_exception());
        auto operation = self();
        ov::MainQueue::post(
            [operation, failure = std::current_exception()] { operation->reportFailure(failure); });
    }
    cleanUp();
}

void BuildInstallerOperation::runSteps() {
    validateInstaller();
    createTemporaryFolders();
    for (const PkgComponent& component : installer().components()) {
        runComponentSteps(component);
    }
    // Walks the slots in the order of the kInstallerSlots table; an empty slot is skipped. The
    // steps are called without runUnitStep(), so no banner or progress unit is added here.
    for (BuildSteps::InstallerStep BuildSteps::*slot : BuildSteps::kInstallerSlots) {
        if (const BuildSteps::InstallerStep& step = m_steps.*slot) {
            step(*this);
        }
    }
}

void BuildInstallerOperation::runComponentSteps(const PkgComponent& component) {
    // A pre-built package replaces staging and packaging for this component, so the early return
    // applies even when the copy slot is empty.
    if (component.builtPackageFile) {
        if (m_steps.copyBuiltComponentPackage) {
            runUnitStep("Copying Component Package: " + component.name,
                        [&] { m_steps.copyBuiltComponentPackage(*this, component); });
        }
        return;
    }
    runUnitStep("Copying Component Files", [&] { copyComponentFiles(component); });
    runUnitStep("Copying Scripts", [&] { copyScripts(component); });
    runUnitStep("Copying Extra Files", [&] { copyExtraFiles(component); });
    if (m_steps.createComponentPackage) {
        m_steps.createComponentPackage(*this, component);
    }
}

void BuildInstallerOperation::runUnitStep(const std::string& name,
                                          const std::function<void()>& work) {
    logStep(name);
    work();
    // Reached only when the work returned normally, so a step that throws is not counted as
    // finished.
    finishStep();
}

DestinationPlacement& BuildInstallerOperation::destinationPlacement() {
    if (!m_destinationPlacement) {
        m_destinationPlacement = std::make_unique<DestinationPlacement>(installerDestinationURL());
    }
    return *m_destinationPlacement;
}

void BuildInstallerOperation::cleanUp() {
    logStep("Cleaning Up");
    // Tests the pointer instead of calling destinationPlacement(), which would create a placement
    // just to clean it up. This comes before the cancel check, so the scratch folder is dealt with
    // after a cancelled build too.
    if (m_destinationPlacement) {
        m_destinationPlacement->removeScratch();
    }
    // A cancelled build ends at once: removing a large tree takes long (the command-line tool
    // would linger after SIGTERM), and the next build removes a tree whose lock is free.
    if (isCancelled()) {
        leaveWorkingTreeForNextBuild();
        return;
    }
    try {
        removeWorkingTree();
    } catch (...) {
        // The outcome is already reported; a tree that cannot be removed changes nothing of it.
    }
}

void BuildInstallerOperation::queueStatusReport(BuildProcessStatus status) {
    auto operation = self();
    ov::MainQueue::post([operation, status] { operation->reportStatus(status); });
}

void BuildInstallerOperation::reportStatus(BuildProcessStatus status) {
    OV_ASSERT_MAIN_THREAD();
    if (auto delegate = m_buildDelegate.lock()) {
        delegate->buildStatusDidChange(status);
    }
}

void BuildInstallerOperation::reportFailure(std::exception_ptr error) {
    OV_ASSERT_MAIN_THREAD();
    auto delegate = m_buildDelegate.lock();
    if (!delegate) {
        return;
    }
    // Asked again here, because cancel() may have come after the error was queued, or may itself
    // have made a step fail with an ordinary error.
    if (isCancelled()) {
        delegate->buildStatusDidChange(BuildProcessStatus::cancelled);
    } else {
        delegate->buildDidFail(std::move(error));
    }
}

} // namespace cw
