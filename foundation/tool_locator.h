// Maps the macOS path of a packaging tool ("/usr/bin/pkgbuild") to our executable of that name.
//
// Any thread. Never fails: the path it gives may not exist, and running it then fails with the
// child-process wrapper's launch error, which names the path actually tried.
#pragma once

#include <filesystem>
#include <string_view>

namespace ov {

// The folder that holds our packaging tools: $CRATEWRIGHT_TOOLS_DIR when set and not empty; else
// <folder of the running executable>/../libexec/cratewright when it exists (an installation);
// else <folder of the running executable>/../tools when it exists (the build tree); else, inside
// the application bundle, ../Helpers/tools (the application in Contents/MacOS) or ./tools (the
// tool in Contents/Helpers) when it exists; else the executable's own folder.
[[nodiscard]] std::filesystem::path toolsFolder();

// Our own tools (xar, pkgutil, lipo, pkgbuild, productbuild, productsign, security, xcrun,
// notarytool, stapler, spctl), whatever folder the macOS path names, map to the file of the same
// name in toolsFolder(). Anything else ("/bin/ln", "/bin/sh", "tar") is a system tool that exists
// on Linux and maps to itself.
[[nodiscard]] std::filesystem::path locateTool(std::string_view macosPath);

} // namespace ov
