// The installer window's background pictures: "Background.png" (light appearance) and
// "Background-Dark.png" (dark appearance) in the working tree's "Resources" folder, each made
// from its own picture or, when only one is set, from the other. Position and scaling reach the
// installer through the Distribution file; here only the opacity changes, for a dimmed background.
//
// Thread rules: the operation's thread. Images are decoded and drawn on it; no display is needed.
//
// Failures: BuildError::fileDoesNotExist when a reference does not resolve, BuildError::generic
// when a file cannot be opened as an image or the picture cannot be encoded, the file system's
// errors when writing, and BuildError::cancelled().
#pragma once

#include "app/model/pkg_file_reference.h"

#include <optional>
#include <string>

namespace cw {

class BuildInstallerOperation;

// The step "Setting Background Image".
void setBackgroundImage(BuildInstallerOperation& operation);

// The picture of `reference` drawn over transparency at its own size, at 40 % opacity when the
// installer's background is dimmed, encoded as PNG. None without a reference.
[[nodiscard]] std::optional<std::string>
backgroundImage(const BuildInstallerOperation& operation,
                const std::optional<PkgFileReference>& reference);

} // namespace cw
