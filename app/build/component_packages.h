// Each component's package in the working tree's "Build" folder: made by the packaging tool from
// the staged payload and scripts together with a component property list, or copied from the
// already built package the project names.
//
// Thread rules: the steps run on the operation's thread; the other functions are pure and any
// thread may call them.
//
// Failures: createComponentPackage() throws BuildError::taskError when the packaging tool fails,
// BuildError::cancelled(), and the file system's errors (ov::OVError of the POSIX domain);
// copyBuiltComponentPackage() throws BuildError::fileDoesNotExist when the reference does not
// resolve, and the file system's errors.
#pragma once

#include "app/model/pkg_component.h"
#include "app/model/pkg_installer.h"
#include "foundation/plist_value.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cw {

class BuildInstallerOperation;

// The component's name with every space replaced by "-", followed by ".pkg".
[[nodiscard]] std::string componentPackageFileName(const PkgComponent& component);

// The package identifier: with one component, its identifier, else the installer's, else
// "com.cratewright.built-installer." and the installer's uid; with several, the component's
// identifier, else the installer's (or that fallback) followed by "." and the component's uid.
[[nodiscard]] std::string componentPackageIdentifier(const PkgInstaller& installer,
                                                     const PkgComponent& component);
// The package version: with one component the installer's, with several the component's; "1"
// when that is absent.
[[nodiscard]] std::string componentPackageVersion(const PkgInstaller& installer,
                                                  const PkgComponent& component);

// Whether the item at `path` is a bundle whose version the installer should track: a folder with
// a file-name extension that is one of the bundle kinds (compared exactly), or that holds
// "Contents/MacOS".
[[nodiscard]] bool isComponentBundle(const std::filesystem::path& path);

// The component property list: one dictionary per bundle among the payload items, in order.
[[nodiscard]] ov::PlistValue componentPropertyList(const PkgComponent& component);

// Where the packaging tool's inputs and output are.
struct ComponentPackagePaths {
    std::filesystem::path root;
    std::filesystem::path componentPlist;
    std::filesystem::path scripts;
    std::filesystem::path package;
};

// The packaging tool's arguments: identifier, version, root, property list and scripts; then the
// latest compression and the minimum system version when the installer sets one; then the
// package path.
[[nodiscard]] std::vector<std::string> pkgbuildArguments(const PkgInstaller& installer,
                                                         const PkgComponent& component,
                                                         const ComponentPackagePaths& paths);

// Working tree / "Build" / componentPackageFileName().
[[nodiscard]] std::filesystem::path componentPackageURL(const BuildInstallerOperation& operation,
                                                        const PkgComponent& component);

// The step "Creating Component Package: " + the component's name.
void createComponentPackage(BuildInstallerOperation& operation, const PkgComponent& component);
// The work of that step: the property list, then the packaging tool.
void buildComponentPackage(BuildInstallerOperation& operation, const PkgComponent& component);
// Copies the component's pre-built package into "Build" (the pipeline writes the step around it).
void copyBuiltComponentPackage(BuildInstallerOperation& operation, const PkgComponent& component);

} // namespace cw
