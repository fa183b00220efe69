// The applications registered on the desktop (GIO's registry of desktop entries): which open a
// MIME type, and opening a file with one. Kept apart from Qt code because GIO's headers and Qt's
// keywords do not mix.
//
// Thread rules: GUI thread. Nothing throws: unknown types give no applications, a launch that
// fails answers false. Launching never goes through a shell.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ov {

// (desktop entry id, display name) pairs; the type's default application first.
[[nodiscard]] std::vector<std::pair<std::string, std::string>>
desktopApplicationsForType(const std::string& mimeType);

// Starts the application with that desktop entry id on the file.
bool launchDesktopApplication(const std::string& applicationIdentifier, const std::string& path);

} // namespace ov
