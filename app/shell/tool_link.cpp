/*
 * Finds the bundled command-line tool and links it into a folder by running ln, directly or
 * through pkexec. createToolLink() first refuses a path held by something other than a link, then
 * makes the folder if it may, then runs the command and turns its outcome into a status and a
 * text.
 */
#include "app/shell/tool_link.h"

#include "foundation/bundle.h"
#include "foundation/child_process.h"
#include "foundation/ov_error.h"
#include "foundation/standard_paths.h"
#include "update/update_app_mover.h"

#include <sys/stat.h>

namespace cw {

namespace fs = std::filesystem;

fs::path bundledToolPath(const ov::Bundle& bundle) {
    const fs::path& folder = bundle.bundlePath();
    if (folder.extension() == ".app")
        return folder / "Contents" / "Helpers" / kToolName;
    return folder / kToolName;
}

fs::path userToolLinkFolder() {
    return ov::homeFolder() / ".local" / "bin";
}

bool runsFromApplicationsFolder(const fs::path& bundlePath) {
    const ov::OVUpdateAppMover mover(bundlePath, ov::homeFolder() / "Applications", {}, {});
    return mover.isInApplicationsFolder() && !mover.isOnReadOnlyVolume();
}

ToolLinkResult createToolLink(const fs::path& tool, const fs::path& folder, bool administrator) {
    const fs::path link = folder / kToolName;
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is gone still counts as one and gets
    // replaced.
    if (::lstat(link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        // ln -f would delete it: whatever the user keeps there stays.
        return {1, "\u201c" + link.string() +
                       "\u201d is not a symbolic link, so it was left in place. Move it away, "
                       "then try again."};
    }
    if (!administrator) {
        std::error_code error;
        // A folder that already exists is no error here.
        fs::create_directories(folder, error);
        if (error)
            return {1, folder.string() + ": " + error.message()};
    }
    // -n: an old link that names a folder is replaced, not followed into that folder.
    ov::ProcessOptions options;
    options.executable = administrator ? "pkexec" : "/bin/ln";
    options.arguments = {"-s", "-f", "-n", tool.string(), link.string()};
    // pkexec takes the program to run as its first argument, giving "pkexec /bin/ln -s -f -n tool
    // link".
    if (administrator)
        options.arguments.insert(options.arguments.begin(), "/bin/ln");
    try {
        const ov::ProcessResult result = ov::runProcess(options);
        return {result.status, result.stderrText + result.stdoutText};
    } catch (const ov::OVError& error) {
        // Any non-zero status tells the caller that no link was made.
        return {127, error.what()};
    }
}

} // namespace cw
