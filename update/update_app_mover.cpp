/*
 * Decides whether a bundle should be offered a move into an applications folder, asks, and carries
 * the move out. The static calls build a mover for the running program; moveIfNecessary filters
 * and asks, and an accepted offer ends in moveWithoutAsking. There the order matters: a
 * destination already in use stops the move, performMove copies directly or through pkexec, and
 * only after it succeeds are desktop entries rewritten, the launcher started, the old bundle
 * trashed and termination requested. Two user defaults carry state between runs: the folder last
 * asked about and the version the user silenced.
 */
#include "update/update_app_mover.h"

#include "foundation/atomic_file.h"
#include "foundation/child_process.h"
#include "foundation/file_manager.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "foundation/standard_paths.h"
#include "foundation/user_defaults.h"
#include "logging/ov_log.h"
#include "update/update_host.h"
#include "update/update_install_presenter.h"
#include "update/update_installer_client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuppressionKey = "OVUpdateAppMoverAlertSuppression";
constexpr const char* kPreviousFolderKey = "OVUpdateAppMover.PreviousParentDirectoryOfApplication";

// A plain text comparison, so callers end a folder with "/" to keep neighbours apart: "/opt/" does
// not match "/optional/Foo.app", while "/opt" would.
bool startsWith(const fs::path& path, const fs::path& folder) {
    const std::string text = path.string();
    const std::string prefix = folder.string();
    return !prefix.empty() && text.rfind(prefix, 0) == 0;
}

// Whether a running process's executable lies inside `bundle`.
bool isRunningFrom(const fs::path& bundle) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ignored;
        // Each process gets its own error code: a link that cannot be read, as when the process
        // has just ended, is skipped and the search goes on.
        const fs::path executable = fs::read_symlink(entry.path() / "exe", ignored);
        if (!ignored && startsWith(executable, bundle.string() + "/"))
            return true;
    }
    return false;
}

// A free name in `folder` for a copy being made or set aside.
fs::path temporaryName(const fs::path& folder, const std::string& name, const char* purpose) {
    // For "Foo.app" and "moving" this tries ".Foo.app.moving", then ".Foo.app.moving-1" and so on.
    // A dangling link counts as a taken name, because symlink_status does not follow it.
    for (int n = 0;; ++n) {
        const fs::path candidate =
            folder / ("." + name + "." + purpose + (n ? "-" + std::to_string(n) : ""));
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

// Whether this account cannot write `folder` (or, while it does not exist, the nearest existing
// folder it would be made in).
bool folderNeedsAuthorization(fs::path folder) {
    std::error_code error;
    // With /home/u/Applications missing, this climbs to /home/u and tests that. The comparison
    // with the parent ends the climb at "/", which is its own parent.
    while (!fs::exists(folder, error) && folder.has_parent_path() && folder != folder.parent_path())
        folder = folder.parent_path();
    return ::access(folder.c_str(), W_OK) != 0;
}

} // namespace

OVUpdateAppMover::OVUpdateAppMover(fs::path bundle, fs::path applicationsFolder, std::string name,
                                   std::string version)
    : m_bundle(std::move(bundle)), m_applicationsFolder(std::move(applicationsFolder)),
      m_name(std::move(name)), m_version(std::move(version)) {}

namespace {

OVUpdateAppMover runningMover() {
    const OVUpdateHost& host = OVUpdateHost::host();
    fs::path folder = homeFolder() / "Applications";
    // A missing ~/Applications still passes when the home folder is writable, since
    // performUnauthorizedMove creates it. Whether /opt in turn needs a password is left to
    // needsAuthorization.
    if (folderNeedsAuthorization(folder))
        folder = "/opt";
    return OVUpdateAppMover(OVUpdateInstallerClient::sharedInstance().hostBundlePath(), folder,
                            host.name(), host.version());
}

} // namespace

void OVUpdateAppMover::moveToApplicationsFolderIfNecessary(Completion done) {
    OV_ASSERT_MAIN_THREAD();
    runningMover().moveIfNecessary(std::move(done));
}

void OVUpdateAppMover::moveToApplicationsFolderWithoutAsking(Completion done) {
    OV_ASSERT_MAIN_THREAD();
    runningMover().moveWithoutAsking(std::move(done));
}

bool OVUpdateAppMover::isInApplicationsFolder() const {
    if (startsWith(m_bundle, m_applicationsFolder.string() + "/") ||
        startsWith(m_bundle, "/opt/") || startsWith(m_bundle, "/Applications/"))
        return true;
    // A whole path component must match: /mnt/Applications/Foo.app counts,
    // /mnt/MyApplications/Foo.app does not.
    for (const auto& component : m_bundle)
        if (component == "Applications")
            return true;
    return false;
}

bool OVUpdateAppMover::isInstalled() const {
    if (isInApplicationsFolder() || startsWith(m_bundle, "/usr/") ||
        startsWith(m_bundle, (homeFolder() / ".local").string() + "/"))
        return true;
    // `cmake --install --prefix P` puts the bundle in P and its desktop entry, naming the bundle's
    // executable, in P/share/applications.
    const fs::path entries = m_bundle.parent_path() / "share" / "applications";
    std::error_code error;
    // The error code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the bundle counts as not installed.
    for (fs::directory_iterator entry(entries, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() != ".desktop")
            continue;
        std::ifstream in(entry->path());
        for (std::string line; std::getline(in, line);) {
            // The trailing "/" ties the match to this bundle: an entry that starts
            // /p/Foo.app.old/run says nothing about /p/Foo.app.
            if (line.starts_with("Exec=") &&
                line.find(m_bundle.string() + "/") != std::string::npos)
                return true;
        }
    }
    return false;
}

bool OVUpdateAppMover::isInDownloadsFolder() const {
    // The first test matches at any depth below the user's downloads folder; the second accepts
    // any folder called Downloads, but only as the direct parent.
    return startsWith(m_bundle, downloadsFolder().string() + "/") ||
           m_bundle.parent_path().filename() == "Downloads";
}

bool OVUpdateAppMover::isInDesktopFolder() const {
    return startsWith(m_bundle, desktopFolder().string() + "/");
}

bool OVUpdateAppMover::isOnReadOnlyVolume() const {
    // A writable parent answers false at once. A parent this account merely may not write to is
    // not enough, so the host is asked about the volume too.
    return ::access(m_bundle.parent_path().c_str(), W_OK) != 0 &&
           OVUpdateHost(Bundle(m_bundle, m_bundle, PlistValue::Dictionary{}), "")
               .isRunningOnReadOnlyVolume();
}

fs::path OVUpdateAppMover::destinationPath() const {
    return m_applicationsFolder / m_bundle.filename();
}

bool OVUpdateAppMover::needsAuthorization() const {
    // A value from setNeedsAuthorization wins; without one, the answer follows the state of the
    // folder at each call.
    return m_needsAuthorization.value_or(folderNeedsAuthorization(m_applicationsFolder));
}

std::string OVUpdateAppMover::offerText() const {
    std::string place;
    // Comes first because it replaces the whole text: neither the place nor the password note is
    // used for a read-only volume.
    if (isOnReadOnlyVolume())
        return localized("%s is running from a read-only volume. You should move %s into your %s "
                         "folder.",
                         "move", m_name.c_str(), m_name.c_str(), "Applications");
    if (isInDownloadsFolder())
        place = "downloads folder";
    else if (isInDesktopFolder())
        place = "Desktop folder";
    else
        place = "folder named \"" + m_bundle.parent_path().filename().string() + "\"";
    std::string text = localized("Rather than having %s clutter up your %s, would you like to "
                                 "move it into your %s folder right now?",
                                 "move", m_name.c_str(), place.c_str(), "Applications");
    if (needsAuthorization())
        text += " " + localized("Note that this will require an administrator password.", "move");
    return text;
}

void OVUpdateAppMover::moveIfNecessary(Completion done) {
    OV_ASSERT_MAIN_THREAD();
    UserDefaults& defaults = UserDefaults::standard();
    const std::string folder = m_bundle.parent_path().string();
    // Only a whole application bundle can be moved; a program run from a build folder is not one.
    if (m_bundle.extension() != ".app" || defaults.string(kSuppressionKey) == m_version ||
        isInstalled() || defaults.string(kPreviousFolderKey) == folder) {
        if (done)
            done(kMoveNotNeeded);
        return;
    }
    defaults.set(kPreviousFolderKey, folder);
    // The offer outlives this call: its answer goes to a copy of this mover.
    OVUpdateInstallPresenter::shared().confirmMove(
        localized("%s is not in the Applications folder.", "move", m_name.c_str()), offerText(),
        [mover = *this, done = std::move(done)](bool accepted, bool suppress) mutable {
            if (accepted) {
                mover.moveWithoutAsking(std::move(done));
                return;
            }
            if (suppress)
                UserDefaults::standard().set(kSuppressionKey, mover.m_version);
            if (done)
                done(kMoveDeclined);
        });
}

void OVUpdateAppMover::moveWithoutAsking(Completion done) {
    OV_ASSERT_MAIN_THREAD();
    OVUpdateInstallPresenter& presenter = OVUpdateInstallPresenter::shared();
    const std::string couldNotMove = localized("Could not move to Applications folder.", "move");
    const fs::path destination = destinationPath();
    std::error_code error;
    // Stops before performMove can set aside a bundle that a process is still running from.
    if (fs::exists(fs::symlink_status(destination, error)) && isRunningFrom(destination)) {
        // This copy quits, but not before the user has read why.
        presenter.presentAlert(
            localized("A copy of %s in the Applications folder is already running.", "move",
                      m_name.c_str()),
            localized("If you want to replace the existing copy, first quit it and then relaunch "
                      "this copy. This copy of %s will now quit.",
                      "move", m_name.c_str()),
            [couldNotMove, done = std::move(done)]() mutable {
                // The second alert opens once the first is dismissed, and termination waits for
                // the second. `done` is handed from closure to closure so that it is called last.
                OVUpdateInstallPresenter::shared().presentAlert(
                    couldNotMove, {}, [done = std::move(done)] {
                        OVUpdateInstallerClient::sharedInstance().requestTermination();
                        if (done)
                            done(kMoveFailed);
                    });
            });
        return;
    }
    // On failure the steps below are skipped, so the running bundle is not trashed and the
    // application keeps running.
    if (!performMove()) {
        presenter.presentAlert(couldNotMove, {}, [done = std::move(done)] {
            if (done)
                done(kMoveFailed);
        });
        return;
    }
    // Must follow the copy, since it looks for the icon inside the destination.
    updateDesktopEntries();
    OVUpdateInstallerClient& client = OVUpdateInstallerClient::sharedInstance();
    try {
        // Started while this process still runs, ahead of the quit requested below. A launcher
        // that fails to start is logged and does not undo the move.
        client.startLauncher(destination);
    } catch (const std::exception& failure) {
        OVLog(1, "OVUpdateAppMover: the moved copy will not be relaunched: %s", failure.what());
    }
    // Nothing can be removed from a read-only volume, so there the old bundle stays. A failure to
    // trash it elsewhere leaves the result at kMovedAndQuitting.
    if (!isOnReadOnlyVolume()) {
        try {
            FileManager::trashItem(m_bundle);
        } catch (const std::exception& failure) {
            OVLog(1,
                  "WARNING -- Could not delete application after moving it to Applications "
                  "folder: %s",
                  failure.what());
        }
    }
    client.requestTermination();
    if (done)
        done(kMovedAndQuitting);
}

namespace {

// pkexec from its fixed places only: PATH is the user's to change.
fs::path standardPkexec() {
    for (const char* candidate : {"/usr/bin/pkexec", "/bin/pkexec"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

bool OVUpdateAppMover::isRootOwnedPlace(const fs::path& program) {
    if (!program.is_absolute() || program.lexically_normal() != program)
        return false;
    fs::path walked;
    for (const auto& component : program) {
        // Tests "/", "/usr", "/usr/lib" and so on, because whoever can write to a folder high up
        // can replace what lies beneath it. lstat looks at a link itself and not its target, so
        // even a link owned by root is refused.
        walked /= component;
        struct stat status {};
        if (::lstat(walked.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || status.st_uid != 0)
            return false;
        // In a sticky folder only root may rename or remove what root owns.
        const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
        // A root-owned folder of mode 1777 passes through its sticky bit; the same folder at 0777,
        // or a program file its group can write, is refused.
        if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)
            return false;
    }
    return true;
}

void OVUpdateAppMover::updateDesktopEntries() const {
    // $XDG_DATA_HOME/applications, where the user's own desktop entries are.
    const fs::path folder = applicationSupportFolder("applications");
    const std::string from = m_bundle.string() + "/";
    const std::string to = destinationPath().string() + "/";
    bool followed = false;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() != ".desktop")
            continue;
        std::ifstream in(entry->path(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        if (text.find(from) == std::string::npos)
            continue;
        // The search resumes after the inserted text, because the new path may contain the old
        // one. With "/a/Foo.app/" becoming "/b/a/Foo.app/", a match at 5 resumes at 18; looking
        // from 5 again would find the old path at 7 and never finish.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        try {
            writeFileAtomically(entry->path(), text);
            // Set only after a successful write, so when no entry could be rewritten a new one is
            // still made below.
            followed = true;
        } catch (const std::exception& failure) {
            OVLog(1, "OVUpdateAppMover: %s", failure.what());
        }
    }
    if (followed)
        return;
    // None named the old place: the moved bundle gets an entry, so the desktop's menu starts it.
    const auto quoted = [](const std::string& path) {
        std::string text = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                text += '\\';
            text += c;
        }
        return text + "\"";
    };
    std::string name = m_name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const fs::path destination = destinationPath();
    std::string text = "[Desktop Entry]\nType=Application\nName=" + m_name +
                       "\nExec=" + quoted((destination / "Contents/MacOS" / m_name).string()) +
                       " %F\nTerminal=false\n";
    const fs::path icon = destination / "Contents/Resources" / (m_name + ".png");
    if (fs::exists(icon, error))
        text += "Icon=" + icon.string() + "\n";
    try {
        fs::create_directories(folder);
        // An application named "MyApp" gets myapp.desktop. A failure here is only logged; the move
        // stands.
        writeFileAtomically(folder / (name + ".desktop"), text);
    } catch (const std::exception& failure) {
        OVLog(1, "OVUpdateAppMover: no desktop entry for the moved copy: %s", failure.what());
    }
}

bool OVUpdateAppMover::performMove() {
    return needsAuthorization() ? performAuthorizedMove() : performUnauthorizedMove();
}

bool OVUpdateAppMover::performAuthorizedMove() {
    const fs::path destination = destinationPath();
    if (destination.extension() != ".app" || m_bundle.empty())
        return false;
    // The helper checks the destination itself and copies nothing it should not as root. Root
    // runs it only from a place no other account can change, and pkexec only from its fixed place.
    const fs::path helper =
        OVUpdateInstallerClient::sharedInstance().helpersFolder() / kOVUpdateInstallerSwapName;
    if (!isRootOwnedPlace(helper)) {
        OVLog(1,
              "ERROR -- Could not copy myself to %s with authorization: %s may be changed by "
              "an account other than root.",
              m_applicationsFolder.c_str(), helper.c_str());
        return false;
    }
    const fs::path pkexec = m_pkexec ? *m_pkexec : standardPkexec();
    if (pkexec.empty()) {
        OVLog(1, "ERROR -- Could not copy myself to %s with authorization: pkexec is missing.",
              m_applicationsFolder.c_str());
        return false;
    }
    ProcessOptions options;
    options.executable = pkexec.string();
    options.arguments = {helper.string(), "--move-application", m_bundle.string(),
                         destination.string()};
    ProcessResult result;
    try {
        result = runProcess(options);
    } catch (const std::exception& failure) {
        OVLog(1, "ERROR -- Could not copy myself to %s with authorization: %s",
              m_applicationsFolder.c_str(), failure.what());
        return false;
    }
    // pkexec ends with these when the dialog was dismissed or authorization was not obtained,
    // hence the milder log level. The caller still reports a failed move.
    if (result.status == 126 || result.status == 127) {
        OVLog(4, "INFO -- Not moving because user cancelled authorization");
        return false;
    }
    if (result.status != 0) {
        OVLog(1, "ERROR -- Could not copy myself to %s with authorization: %s",
              m_applicationsFolder.c_str(), result.stderrText.c_str());
        return false;
    }
    return true;
}

bool OVUpdateAppMover::performUnauthorizedMove() {
    const fs::path destination = destinationPath();
    std::error_code error;
    // The error is not examined here: without the folder, the copy below fails and is reported.
    fs::create_directories(m_applicationsFolder, error);
    // The copy is made whole under a temporary name, then renamed into place.
    const std::string name = m_bundle.filename().string();
    // The temporary copy sits beside the destination so that the final rename stays within one
    // folder and does not copy data again.
    const fs::path copy = temporaryName(m_applicationsFolder, name, "moving");
    fs::copy(m_bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        OVLog(1, "ERROR -- Could not copy '%s' to '%s' (%s)", m_bundle.c_str(), copy.c_str(),
              error.message().c_str());
        // Comes after the log line, because remove_all overwrites `error`.
        fs::remove_all(copy, error);
        return false;
    }
    fs::path previous;
    if (fs::exists(fs::symlink_status(destination, error))) {
        previous = temporaryName(m_applicationsFolder, name, "previous");
        // rename cannot replace a folder that has contents, so the older copy steps aside first,
        // to a name from which it can be put back.
        fs::rename(destination, previous, error);
        if (error) {
            OVLog(1, "ERROR -- Could not set aside '%s'", destination.c_str());
            fs::remove_all(copy, error);
            return false;
        }
    }
    fs::rename(copy, destination, error);
    if (error) {
        OVLog(1, "ERROR -- Could not copy myself to %s", destination.c_str());
        // Errors in this clean-up go to their own code and do not change the answer, which is
        // already a failure.
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        if (!previous.empty())
            fs::rename(previous, destination, ignored);
        return false;
    }
    if (!previous.empty()) {
        try {
            // Runs when the new copy is already in place, so a failure leaves a hidden
            // ".Foo.app.previous" behind and the move still counts as done.
            FileManager::trashItem(previous);
        } catch (const std::exception& failure) {
            OVLog(1, "ERROR -- Could not trash '%s':\n%s", previous.c_str(), failure.what());
        }
    }
    return true;
}

} // namespace ov
