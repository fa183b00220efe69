/*
 * Turns one component of an installer project into a package file under the working tree.
 * buildComponentPackage() takes the staged paths from the operation, writes the property list
 * computed by the pure helpers, then runs pkgbuild with arguments derived from the installer and
 * the component; the payload and scripts must be staged by then. copyBuiltComponentPackage()
 * bypasses all of that and copies a ready-made package. Both write to the path
 * componentPackageURL() gives, so the result is found at the same place either way.
 */
#include "app/build/component_packages.h"

#include "app/build/build_error.h"
#include "app/build/build_file_contents.h"
#include "app/build/build_file_operations.h"
#include "app/build/build_installer_operation.h"
#include "app/build/reference_item_name.h"
#include "app/model/path_text.h"
#include "foundation/bundle.h"
#include "foundation/operating_system_version.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdentifierPrefix = "com.cratewright.built-installer.";

// The slash is added only where it is needed: "Applications" and "Applications/" with "Tool.app"
// both give "Applications/Tool.app", and an empty destination gives just "Tool.app".
ov::PlistValue bundleDictionary(const std::string& destination, const std::string& itemName) {
    std::string path = destination;
    if (!path.empty() && !path.ends_with('/')) {
        path += '/';
    }
    path += itemName;
    // Not being relocatable makes the bundle land at this path even when the user has moved an
    // earlier copy; without a version check, an older build can replace a newer one.
    return ov::PlistValue::Dictionary{
        {"BundleHasStrictIdentifier", false}, {"BundleIsRelocatable", false},
        {"BundleIsVersionChecked", false},    {"BundleOverwriteAction", "upgrade"},
        {"RootRelativeBundlePath", path},
    };
}

} // namespace

std::string componentPackageFileName(const PkgComponent& component) {
    std::string name = component.name;
    std::replace(name.begin(), name.end(), ' ', '-');
    return name + ".pkg";
}

std::string componentPackageIdentifier(const PkgInstaller& installer,
                                       const PkgComponent& component) {
    if (component.identifier) {
        return *component.identifier;
    }
    std::string identifier = installer.identifier.value_or(kIdentifierPrefix + installer.uid());
    // Components without their own identifier would otherwise share the installer's, so the uid
    // keeps them apart: "com.example.app" with uid "B2" gives "com.example.app.B2". An identifier
    // set on the component has already been returned above, without a suffix.
    if (installer.components().size() > 1) {
        identifier += "." + component.uid;
    }
    return identifier;
}

std::string componentPackageVersion(const PkgInstaller& installer, const PkgComponent& component) {
    // With a single component, a version set on the component itself is ignored.
    const std::optional<std::string>& version =
        installer.components().size() > 1 ? component.version : installer.version;
    return version.value_or("1");
}

bool isComponentBundle(const fs::path& path) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as no bundle instead of
    // throwing.
    if (!fs::is_directory(path, error)) {
        return false;
    }
    const std::string extension = pathExtension(path.string());
    // Tested before the folder's contents, so a folder without an extension is no bundle even when
    // it holds "Contents/MacOS".
    if (extension.empty()) {
        return false;
    }
    if (ov::isBundleExtension(extension)) {
        return true;
    }
    return itemExists(path / "Contents" / "MacOS");
}

ov::PlistValue componentPropertyList(const PkgComponent& component) {
    ov::PlistValue::Array bundles;
    for (const PkgComponentFile& file : component.files) {
        std::optional<fs::path> url = file.source.url();
        std::optional<std::string> name = referenceItemName(file.source);
        // A payload item whose reference does not resolve is passed over here without an error,
        // just like a plain file or folder.
        if (!url || !name || !isComponentBundle(*url)) {
            continue;
        }
        bundles.push_back(bundleDictionary(file.destination, *name));
    }
    return bundles;
}

std::vector<std::string> pkgbuildArguments(const PkgInstaller& installer,
                                           const PkgComponent& component,
                                           const ComponentPackagePaths& paths) {
    std::vector<std::string> arguments = {"--identifier",
                                          componentPackageIdentifier(installer, component),
                                          "--version",
                                          componentPackageVersion(installer, component),
                                          "--root",
                                          paths.root.string(),
                                          "--component-plist",
                                          paths.componentPlist.string(),
                                          "--scripts",
                                          paths.scripts.string()};
    if (const std::optional<ov::OperatingSystemVersion>& minimum = installer.options.minOSVersion) {
        // The two options go together: older systems cannot read the newer compression, so it is
        // requested only when a minimum system is stated.
        arguments.insert(arguments.end(),
                         {"--compression", "latest", "--min-os-version", minimum->string()});
    }
    // The output path is pkgbuild's positional argument and comes after the options.
    arguments.push_back(paths.package.string());
    return arguments;
}

fs::path componentPackageURL(const BuildInstallerOperation& operation,
                             const PkgComponent& component) {
    return operation.temporaryFolderURL() / "Build" / componentPackageFileName(component);
}

void createComponentPackage(BuildInstallerOperation& operation, const PkgComponent& component) {
    operation.logStep("Creating Component Package: " + component.name);
    buildComponentPackage(operation, component);
    operation.finishStep();
}

void buildComponentPackage(BuildInstallerOperation& operation, const PkgComponent& component) {
    const ComponentPackagePaths paths{
        operation.componentRootFolderURL(component), operation.componentPlistURL(component),
        operation.componentScriptsFolderURL(component), componentPackageURL(operation, component)};
    writeFileContents(paths.componentPlist, ov::writeXmlPlist(componentPropertyList(component)));
    std::vector<std::string> arguments = pkgbuildArguments(operation.installer(), component, paths);
    // With the earlier package gone, a failed run cannot leave a stale one that looks like its
    // result.
    if (itemExists(paths.package)) {
        removeItem(paths.package);
    }
    ExecuteResult result =
        operation.execute("/usr/bin/pkgbuild", arguments, {.log = &operation.log()});
    if (result.status != 0) {
        throw BuildError::taskError("Building the component package \"" + component.name +
                                        "\" failed.",
                                    ExecuteResult{result.status, result.output, {}});
    }
}

void copyBuiltComponentPackage(BuildInstallerOperation& operation, const PkgComponent& component) {
    const fs::path package = componentPackageURL(operation, component);
    std::optional<fs::path> source =
        component.builtPackageFile ? component.builtPackageFile->url() : std::nullopt;
    // Covers both a component without a pre-built file and a reference that does not resolve. It
    // is checked before the old package is removed, so this failure leaves "Build" as it was.
    if (!source) {
        std::optional<std::string> name = component.builtPackageFile
                                              ? referenceItemName(*component.builtPackageFile)
                                              : std::nullopt;
        throw BuildError::fileDoesNotExist(name.value_or(kMissingItemName),
                                           "component package pre-built file");
    }
    if (itemExists(package)) {
        removeItem(package);
    }
    copyItem(*source, package);
}

} // namespace cw
