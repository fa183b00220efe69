// The edits of a project's component list as values: each function reads the installer and
// answers the new list with the name of its undo action, without changing anything. An
// InstallerEditor applies them.
//
// Thread rules: any thread, on an installer no other thread changes meanwhile. Nothing throws.
#pragma once

#include "app/model/pkg_component.h"

#include <string>
#include <vector>

namespace cw {

class PkgInstaller;

// A new value and the name of the undo action that brings back the old one.
template <class Value> struct InstallerEdit {
    Value value;
    std::string actionName;
};

// Appends a component named "Package", "Package 2", … (the first free name).
[[nodiscard]] InstallerEdit<std::vector<PkgComponent>> addPackage(const PkgInstaller& installer);

// Appends a component named "Package Two", "Package Three", … "Package Twelve", then
// "Package 13", … (the first free name); an empty list first gets "Package One".
[[nodiscard]] InstallerEdit<std::vector<PkgComponent>>
convertToMultipleChoices(const PkgInstaller& installer);

// Merges every component into the first: the others' payload items (unless the first installs
// a built package) and extra files join it. Names the components whose scripts or built
// packages, and whose payload, cannot be kept.
struct SingleChoiceMerge {
    InstallerEdit<std::vector<PkgComponent>> edit;
    std::vector<std::string> losingScriptsOrPackages;
    std::vector<std::string> losingFiles;
};
[[nodiscard]] SingleChoiceMerge convertToSingleChoice(const PkgInstaller& installer);

// The installer's list with each of `changed` in place of the component with the same uid.
[[nodiscard]] std::vector<PkgComponent> componentsWith(const PkgInstaller& installer,
                                                       const std::vector<PkgComponent>& changed);

} // namespace cw
