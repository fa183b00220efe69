// The link that makes the bundled command-line tool reachable from a terminal:
// "<folder>/cratewright", a symbolic link to the tool inside the running application
// (Contents/Helpers/cratewright). The folder is ~/.local/bin (on a Debian user's PATH) unless the
// user picks /usr/local/bin, which needs administrator rights and so runs through pkexec.
//
// Only a symbolic link at the link's path is ever replaced: a file, a folder or anything else
// there is left as it is and the outcome says so.
//
// Thread rules: any thread; createToolLink() blocks while /bin/ln (or pkexec) runs. Failures are
// results, never exceptions: a non-zero status with the text to show.
#pragma once

#include <filesystem>
#include <string>

namespace ov {
class Bundle;
}

namespace cw {

inline constexpr const char* kToolName = "cratewright";

// Contents/Helpers/cratewright of an application bundle (X.app); for a program that runs outside
// a bundle (the build tree), the tool next to it.
[[nodiscard]] std::filesystem::path bundledToolPath(const ov::Bundle& bundle);

// ~/.local/bin, the folder the link goes to unless the user picks /usr/local/bin.
[[nodiscard]] std::filesystem::path userToolLinkFolder();
inline constexpr const char* kSystemToolLinkFolder = "/usr/local/bin";

// Whether an application at `bundlePath` runs from a proper, lasting place: an applications
// folder, not a read-only volume.
[[nodiscard]] bool runsFromApplicationsFolder(const std::filesystem::path& bundlePath);

struct ToolLinkResult {
    // 0 when the link is in place.
    int status = 0;
    // What went wrong, for the user: the command's output, or why nothing was run.
    std::string output;
};

// Makes `folder`/cratewright a symbolic link to `tool`. Without `administrator` the folder is
// made when missing and /bin/ln runs with the user's rights; with it, "pkexec /bin/ln" runs.
[[nodiscard]] ToolLinkResult createToolLink(const std::filesystem::path& tool,
                                            const std::filesystem::path& folder,
                                            bool administrator);

} // namespace cw
