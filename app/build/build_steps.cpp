#include "app/build/build_steps.h"

#include "app/build/code_sign_package.h"
#include "app/build/notarization.h"
#include "app/build/package_verification.h"

namespace cw {

BuildSteps BuildSteps::standard() {
    BuildSteps steps;
    // Each step of a build after staging is assigned here once its file exists, e.g.
    //   steps.createComponentPackage = createComponentPackage;
    steps.codeSignPackage = cw::codeSignPackage;
    steps.notarize = cw::notarize;
    steps.verifyPackage = cw::verifyPackage;
    return steps;
}

std::int64_t BuildSteps::progressUnits(const PkgInstaller& installer) const {
    // Validation and the working tree.
    std::int64_t units = 2;
    for (const PkgComponent& component : installer.components()) {
        if (component.builtPackageFile) {
            units += copyBuiltComponentPackage ? 1 : 0;
        } else {
            units += 3 + (createComponentPackage ? 1 : 0);
        }
    }
    for (const InstallerStep* step :
         {&setBackgroundImage, &copyWindowContentFiles, &createDistributionFile,
          &createInstallerPackage, &insertRTFDIntoPackage, &codeSignPackage, &verifyPackage}) {
        units += *step ? 1 : 0;
    }
    units += notarize ? 5 : 0;
    return units;
}

} // namespace cw
