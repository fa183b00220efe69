// Unpacks a downloaded update archive (zip, tar, tar.gz/tgz, tar.bz/tbz) next to it, in-process
// with the one unpacker the privileged swap uses too (update/unpack/archive_unpacker.h),
// and finds the unpacked application by the host's bundle identifier.
//
// Thread rules: unarchive() may be called from any thread and returns at once; the unpacking runs
// on a thread of its own, and the progress and completion callbacks run on the main queue. Several
// unarchivings may run at once (each has its own staging folder).
//
// Failures reach the completion callback as the unarchiving error (domain "OVUpdater"): an unknown
// archive type, an archive that cannot be read or is cut short, an entry that would land outside
// the destination (absolute paths, "..", links that point out of it), or no application with the
// host's identifier. Nothing unpacked is left behind after a failure.
#pragma once

#include "foundation/ov_error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ov {

class OVUpdateUnarchiver {
public:
    using ProgressHandler = std::function<void()>;
    using CompletionHandler = std::function<void(const std::optional<std::filesystem::path>& app,
                                                 const std::optional<OVError>& error)>;

    // Unpacks into the archive's folder and looks for the host's application there.
    static void unarchive(const std::filesystem::path& archive, ProgressHandler progress,
                          CompletionHandler completion);
    // The same, looking for the application with `bundleIdentifier`.
    static void unarchive(const std::filesystem::path& archive, std::string bundleIdentifier,
                          ProgressHandler progress, CompletionHandler completion);

    // The first item directly in `folder` (in name order) that is an application bundle with
    // that identifier.
    [[nodiscard]] static std::optional<std::filesystem::path>
    findUnarchivedApplicationInDirectory(const std::filesystem::path& folder,
                                         const std::string& bundleIdentifier);
};

} // namespace ov
