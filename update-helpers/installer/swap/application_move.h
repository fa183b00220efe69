// The swap step's second use: moving an application bundle into the system applications folder
// (/opt), which only root may write, so this runs through pkexec. The bundle belongs to the user,
// so nothing in it is trusted: the copy walks it through open folder descriptors without following
// symbolic links (a link is copied as a link, never read through), takes only regular files,
// folders and symbolic links, never reads for the user what that user could not read, drops
// set-id bits and leaves a result owned by whoever runs it (root through pkexec). The destination
// must be exactly "<allowed folder>/<Name>.app": absolute, no "." or "..", no symbolic link on the
// way to the allowed folder, which only its owner (root or this user) may write. The copy is made
// whole in a private folder inside the allowed folder and renamed into place; an existing copy is
// set aside first and removed only once the new one is in place, and put back when that fails.
//
// Single-threaded. Failures throw SwapError (bundle_swap.h) naming the path at fault; nothing
// half-made stays behind.
#pragma once

#include <filesystem>
#include <sys/types.h>

namespace cw::update_helpers {

inline constexpr const char* kSystemApplicationsFolder = "/opt";

// The account the move is made for: the user pkexec ran it for (PKEXEC_UID) when running as root,
// else the real user.
[[nodiscard]] uid_t invokingUser();

// Throws SwapError unless `destination` is a bundle name directly inside `allowedParent` and that
// folder is safe to write into as described above.
void checkMoveDestination(const std::filesystem::path& destination,
                          const std::filesystem::path& allowedParent);

// Copies `source` to `destination` as described above. Files `reader` could not read are refused
// (any file when `reader` is root).
void moveApplication(const std::filesystem::path& source, const std::filesystem::path& destination,
                     const std::filesystem::path& allowedParent, uid_t reader);

} // namespace cw::update_helpers
