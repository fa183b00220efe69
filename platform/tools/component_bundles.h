// Finds the bundles a component package describes in its PackageInfo: those a
// component property list names, or those found in the payload root.
//
// Any thread; blocks while it reads the file system. Throws (ov::OVError or
// std::runtime_error) naming the property list or bundle concerned when the
// list or a bundle's Info.plist cannot be read, or the list is not an array of
// dictionaries.
#pragma once

#include "platform/pkg/package_info.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cw::tools {

// Receives a progress line ("Adding component at …") for each bundle.
using BundleReporter = std::function<void(const std::string& line)>;

// Each dictionary's "RootRelativeBundlePath" (leading "/" or "./" allowed) with
// its "BundleIsVersionChecked", "BundleHasStrictIdentifier", "BundleIsRelocatable"
// and "BundleOverwriteAction". A bundle missing from the root, or whose
// Info.plist has no CFBundleIdentifier, is reported and left out.
[[nodiscard]] std::vector<pkg::PackageBundle>
bundlesFromComponentPlist(const std::filesystem::path& root, const std::filesystem::path& plist,
                          const BundleReporter& report);

// The outermost folders of the root with a bundle extension (app, framework,
// plugin, …) and an Info.plist naming an identifier; version-checked, strict,
// relocatable and upgraded, as Installer treats bundles by default.
[[nodiscard]] std::vector<pkg::PackageBundle> inferBundles(const std::filesystem::path& root,
                                                           const BundleReporter& report);

} // namespace cw::tools
