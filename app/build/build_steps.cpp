/*
 * Fills the slots of a build with this engine's step functions and works out how many progress
 * units such a build counts. The total is taken from the slots themselves, so it follows any slot
 * that an owner empties or replaces.
 */
#include "app/build/build_steps.h"

#include "app/build/code_sign_package.h"
#include "app/build/component_packages.h"
#include "app/build/localized_content.h"
#include "app/build/notarization.h"
#include "app/build/package_verification.h"
#include "app/build/pkg_distribution_file.h"
#include "app/build/product_archive.h"
#include "app/build/window_background.h"

namespace cw {

// Pointers to members let a loop visit the slots in order. A slot left out of this table would not
// be counted by progressUnits().
const std::array<BuildSteps::InstallerStep BuildSteps::*, 8> BuildSteps::kInstallerSlots = {
    &BuildSteps::setBackgroundImage,
    &BuildSteps::copyWindowContentFiles,
    &BuildSteps::createDistributionFile,
    &BuildSteps::createInstallerPackage,
    &BuildSteps::insertRTFDIntoPackage,
    &BuildSteps::codeSignPackage,
    &BuildSteps::notarize,
    &BuildSteps::verifyPackage,
};

std::int64_t BuildSteps::progressUnitsOf(InstallerStep BuildSteps::*slot) {
    return slot == &BuildSteps::notarize ? 5 : 1;
}

BuildSteps BuildSteps::standard() {
    BuildSteps steps;
    steps.createComponentPackage = cw::createComponentPackage;
    steps.copyBuiltComponentPackage = cw::copyBuiltComponentPackage;
    steps.setBackgroundImage = cw::setBackgroundImage;
    steps.copyWindowContentFiles = cw::copyWindowContentFiles;
    steps.createDistributionFile = cw::createDistributionFile;
    steps.createInstallerPackage = cw::createInstallerPackage;
    steps.insertRTFDIntoPackage = cw::insertRTFDIntoPackage;
    steps.codeSignPackage = cw::codeSignPackage;
    steps.notarize = cw::notarize;
    steps.verifyPackage = cw::verifyPackage;
    return steps;
}

// With the standard steps, one component built from files and one pre-built, this gives 2 + 4 + 1
// + 12 = 19: the 12 are seven slots of one unit and notarize with five.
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
    for (InstallerStep BuildSteps::*slot : kInstallerSlots) {
        // An empty std::function tests false, so an unfilled slot adds nothing.
        units += this->*slot ? progressUnitsOf(slot) : 0;
    }
    return units;
}

} // namespace cw
