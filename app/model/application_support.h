// Where the application keeps its own files: its folder inside the user's
// application-support folder ($XDG_DATA_HOME), named by the information
// property list, so that the application and the command-line tool share it.
//
// Any thread may call these functions. Nothing throws: a domain without an
// application-support folder, or a bundle without a name for the folder, gives
// no path, and folders that cannot be created are left uncreated (callers meet
// the failure when they use the path).
#pragma once

#include "foundation/bundle.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cw {

// The search-path domains; on Linux only the user domain has an
// application-support folder.
enum class SearchPathDomain { user, local, network, system };

// The bundle identifier ("CFBundleIdentifier").
[[nodiscard]] std::optional<std::string>
applicationSupportFolderName(const ov::Bundle& bundle = ov::Bundle::main());
// "OVApplicationSupportFolderName" when the information property list has it,
// else the bundle identifier.
[[nodiscard]] std::optional<std::string>
ov_applicationSupportFolderName(const ov::Bundle& bundle = ov::Bundle::main());

// The application's folder in the domain, named by applicationSupportFolderName.
[[nodiscard]] std::optional<std::filesystem::path>
applicationSupportDirectory(SearchPathDomain domain, const ov::Bundle& bundle = ov::Bundle::main());
// The application's folder in the domain, named by ov_applicationSupportFolderName.
[[nodiscard]] std::optional<std::filesystem::path>
ov_applicationSupportDirectory(SearchPathDomain domain,
                               const ov::Bundle& bundle = ov::Bundle::main());

// A folder `name` inside the application's folder; with `createDirectories`
// it is made (with the application's folder) when missing.
[[nodiscard]] std::optional<std::filesystem::path>
directoryInApplicationSupportDirectory(std::string_view name, SearchPathDomain domain,
                                       bool createDirectories,
                                       const ov::Bundle& bundle = ov::Bundle::main());
// An item `name` inside the application's folder; with `createDirectories`
// the application's folder is made when missing, never the item.
[[nodiscard]] std::optional<std::filesystem::path>
pathInApplicationSupportDirectory(std::string_view name, SearchPathDomain domain,
                                  bool createDirectories,
                                  const ov::Bundle& bundle = ov::Bundle::main());
// An item `name` inside the folder of ov_applicationSupportDirectory. With
// `createDirectories` the application's folder is made when missing, and with
// `isDirectory` too, the item itself as a folder.
[[nodiscard]] std::optional<std::filesystem::path>
ov_pathInApplicationSupportDirectory(std::string_view name, SearchPathDomain domain,
                                     bool isDirectory, bool createDirectories,
                                     const ov::Bundle& bundle = ov::Bundle::main());

} // namespace cw
