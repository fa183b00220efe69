// What a build reads from disk, and the validation of the build's inputs and destination against
// each other: a destination must never be, or lie inside, anything the build reads, and an input
// must be something that can be copied (never a device, FIFO or socket, which would block the
// build or feed it without end).
//
// Any thread; reads the file system only. Nothing throws: what cannot be examined (a missing
// file, an unreadable folder) is left to the step that uses it.
#pragma once

#include "app/model/pkg_installer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cw {

struct BuildInput {
    std::filesystem::path path;
    // Payload items and extra files are copied as they are, a link as a link; the other inputs
    // are read through a link.
    bool copiedAsLink = false;
};

// Every file or folder the build of `installer` reads: payload items, scripts, extra files,
// pre-built packages, the installer script, the backgrounds and the content files.
[[nodiscard]] std::vector<BuildInput> buildInputs(const PkgInstaller& installer);

// The validation lines (each starting with "• ") about `destination`: an existing folder, anything
// but a regular file or a link to one (a device, FIFO, socket), a regular file with more than one
// hard link, the project document `document`, a path equal to or inside an input, a folder that
// does not exist or cannot be written.
[[nodiscard]] std::vector<std::string>
destinationIssues(const std::filesystem::path& destination,
                  const std::optional<std::filesystem::path>& document,
                  const std::vector<BuildInput>& inputs);

// The validation lines about inputs that are, or contain, a device, a FIFO or a socket; each names
// the first such item found in the input.
[[nodiscard]] std::vector<std::string> specialFileIssues(const std::vector<BuildInput>& inputs);

// Both kinds of lines for a build of `installer` to `destination`, appended to `issues`.
void appendBuildInputIssues(const PkgInstaller& installer, const std::filesystem::path& destination,
                            const std::optional<std::filesystem::path>& document,
                            std::vector<std::string>& issues);

} // namespace cw
