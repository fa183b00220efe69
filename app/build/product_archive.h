// The unsigned product archive: made by the product tool from the Distribution file, the
// component packages and the resources, then expanded, given its RTFD documents (which the
// product tool cannot take as resources) and flattened again onto the same path.
//
// Thread rules: the steps run on the operation's thread; the other functions are pure.
//
// Failures: BuildError::taskError when a tool fails (with the run's result), the file system's
// errors when removing, reading or writing, what the RTFD pass of localized_content.h throws, and
// BuildError::cancelled().
#pragma once

#include "app/model/pkg_installer.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

class BuildInstallerOperation;

// The temporary package path with the extension "expanded" added.
[[nodiscard]] std::filesystem::path expandedProductURL(const BuildInstallerOperation& operation);

// The product tool's arguments: identifier, version, Distribution file, folder of component
// packages, resources, and the product to write.
[[nodiscard]] std::vector<std::string>
productbuildArguments(const PkgInstaller& installer, const std::filesystem::path& distribution,
                      const std::filesystem::path& packages, const std::filesystem::path& resources,
                      const std::filesystem::path& product);

// The Distribution with each document listed as "{Kind}.rtfd.rtf" of type RTF made to name the
// RTFD bundle "{Kind}.rtfd" instead. Only the start tags of the document elements (welcome,
// readme, license, conclusion) change: the same characters in a title, an attribute of another
// element, a comment or the installer script stay as they are.
[[nodiscard]] std::string rewritingRTFDReferences(std::string_view distribution);

// The step "Creating Installer Package".
void createInstallerPackage(BuildInstallerOperation& operation);
// Whether a content document (welcome, read me, licence, conclusion) is an RTFD bundle.
[[nodiscard]] bool hasRTFDContent(const PkgInstaller& installer);
// The step "Inserting RTFD into Package": expands the product, puts the RTFD documents in and
// flattens it again; does nothing when no content document is RTFD.
void insertRTFDIntoPackage(BuildInstallerOperation& operation);

} // namespace cw
