// The edits of a project's component list, a payload or the whole installer as values: each
// function reads the installer and answers the new value with the name of its undo action,
// without changing anything. An InstallerEditor applies them.
//
// Thread rules: any thread, on an installer no other thread changes meanwhile. Nothing throws.
#pragma once

#include "app/model/pkg_component.h"

#include <filesystem>
#include <memory>
#include <optional>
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

// The payload of the component `componentUID` with `paths` appended, each as an absolute
// reference whose root is `documentFolder` (so that it can be made relative later). None when
// the installer holds no such component, or when it installs a built package (which has no
// payload of its own).
[[nodiscard]] std::optional<InstallerEdit<std::vector<PkgComponentFile>>>
addFiles(const PkgInstaller& installer, const std::string& componentUID,
         const std::vector<std::filesystem::path>& paths,
         const std::optional<std::filesystem::path>& documentFolder);

// A copy of the installer, with its uid, whose every file reference (payload, extra files,
// scripts, built packages, the installer script, localized contents, backgrounds) is absolute,
// or relative to its root; a reference that cannot be converted stays as it is.
[[nodiscard]] InstallerEdit<std::unique_ptr<PkgInstaller>>
withFileReferencesConverted(const PkgInstaller& installer, bool toAbsolute);

} // namespace cw
