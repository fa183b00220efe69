// The steps of a build that come after its payload is staged, each built in a file of its own and
// listed by BuildSteps::standard().
//
// How a step plugs in: write it as a function taking the BuildInstallerOperation (and the
// component, for the two per-component slots), in its own file, and assign it to its slot in
// build_steps.cpp. The pipeline runs the slots in the order of the fields below; a slot left
// empty is skipped, and the progress maximum counts only the slots that are filled.
//
// What a slot's function does: unless its comment says otherwise, the whole unit step — logStep()
// with the step's name, the work (which may throw BuildError or the file system's error), then
// finishStep() ("Done", one progress unit, the cancellation test). Tools run through
// BuildInstallerOperation::execute(), so their command lines are logged and cancel() reaches them.
//
// Thread rules: every slot runs on the operation's thread.
#pragma once

#include "app/model/pkg_component.h"
#include "app/model/pkg_installer.h"

#include <array>
#include <cstdint>
#include <functional>

namespace cw {

class BuildInstallerOperation;

struct BuildSteps {
    using ComponentStep = std::function<void(BuildInstallerOperation&, const PkgComponent&)>;
    using InstallerStep = std::function<void(BuildInstallerOperation&)>;

    // For each component built from files, after its files, scripts and extra files are staged:
    // "Creating Component Package: " + the component's name. One progress unit.
    ComponentStep createComponentPackage;
    // For each component with a pre-built package: only the work. The pipeline writes the step
    // "Copying Component Package: " + the component's name around it. One progress unit.
    ComponentStep copyBuiltComponentPackage;
    // "Setting Background Image". One progress unit.
    InstallerStep setBackgroundImage;
    // "Copying Window Content Files". One progress unit.
    InstallerStep copyWindowContentFiles;
    // "Creating Distribution". One progress unit.
    InstallerStep createDistributionFile;
    // "Creating Installer Package". One progress unit.
    InstallerStep createInstallerPackage;
    // "Inserting RTFD into Package". One progress unit.
    InstallerStep insertRTFDIntoPackage;
    // "Code Signing Package". One progress unit.
    InstallerStep codeSignPackage;
    // Notarization and stapling, which writes its own sub-steps: five progress units in all (the
    // credentials step, then four sub-steps run or skipped).
    InstallerStep notarize;
    // "Verifying code signature...", or only the progress unit when there is nothing to verify.
    // One progress unit.
    InstallerStep verifyPackage;

    // The installer slots in the order the pipeline runs them (after the component slots).
    static const std::array<InstallerStep BuildSteps::*, 8> kInstallerSlots;
    // The progress units a filled installer slot counts.
    [[nodiscard]] static std::int64_t progressUnitsOf(InstallerStep BuildSteps::*slot);

    // The steps this build engine has. Defined in build_steps.cpp.
    [[nodiscard]] static BuildSteps standard();

    // The progress units of a build of `installer` with these steps: validation and the working
    // tree, the three staging steps of each component built from files, and the filled slots.
    [[nodiscard]] std::int64_t progressUnits(const PkgInstaller& installer) const;
};

} // namespace cw
