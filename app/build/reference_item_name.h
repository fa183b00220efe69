// The name of the item a file reference names, as the build's messages and copies use it.
//
// A pure function; any thread; never fails.
#pragma once

#include "app/model/pkg_file_reference.h"

#include <optional>
#include <string>

namespace cw {

// What the build's messages show for a reference that names no item.
inline constexpr const char* kMissingItemName = "<Missing>";

// The last component of the reference's stored path (trailing "/" ignored). None without a path,
// and for a path that names no item of its own ("/", "x/..", "x/.").
[[nodiscard]] std::optional<std::string> referenceItemName(const PkgFileReference& reference);

} // namespace cw
