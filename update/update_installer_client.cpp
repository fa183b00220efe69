/*
 * Checks the signature of a downloaded archive and hands the replacement of the application to a
 * detached helper process. The helpers can live inside the bundle that is to be replaced, so the
 * installer runs from a fresh copy in the update cache. installUnarchivedApp does not check the
 * signature itself; verifyArchive must have passed before the archive is unpacked. Failures leave
 * as OVError, which lets the caller choose its fallback. Folder, bundle path and public key can
 * each be overridden; otherwise they come from the running host.
 */
#include "update/update_installer_client.h"

#include "foundation/child_process.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "logging/ov_log.h"
#include "update/signature/archive_signature.h"
#include "update/update_error.h"
#include "update/update_host.h"
#include "update/updater.h"

#include <cstdlib>
#include <unistd.h>

namespace ov {

namespace fs = std::filesystem;

namespace {

OVError installError(const std::string& reason, const std::error_code& underlying = {}) {
    OVError error = OVUpdateMakeError("The application update could not be installed.", reason);
    // A default error_code tests false, so callers without a system cause add no underlying error.
    if (underlying)
        error.addUnderlyingError(
            OVError("NSPOSIXErrorDomain", underlying.value(), underlying.message()));
    return error;
}

bool writable(const fs::path& path) {
    // access() tests the real user's rights and also fails for a missing path or a read-only
    // mount, so both count as not writable.
    return ::access(path.c_str(), W_OK) == 0;
}

} // namespace

OVUpdateInstallerClient& OVUpdateInstallerClient::sharedInstance() {
    static OVUpdateInstallerClient instance;
    return instance;
}

// An override wins, then the Helpers folder of an ".app" bundle. A host outside such a bundle
// finds its helpers beside the running executable, which /proc/self/exe points to.
fs::path OVUpdateInstallerClient::helpersFolder() const {
    if (m_helpersFolder)
        return *m_helpersFolder;
    const fs::path bundle = OVUpdateHost::host().bundle().bundlePath();
    if (bundle.extension() == ".app")
        return bundle / "Contents" / "Helpers";
    std::error_code ignored;
    return fs::read_symlink("/proc/self/exe", ignored).parent_path();
}

fs::path OVUpdateInstallerClient::hostBundlePath() const {
    return m_hostBundlePath ? *m_hostBundlePath : OVUpdateHost::host().bundle().bundlePath();
}

std::string OVUpdateInstallerClient::publicKey() const {
    if (m_publicKey)
        return *m_publicKey;
    const PlistValue* key =
        OVUpdateHost::host().bundle().objectForInfoDictionaryKey(kOVUpdatePublicKeyInfoKey);
    return key && key->isString() ? key->asString() : std::string();
}

void OVUpdateInstallerClient::requestTermination() const {
    OV_ASSERT_MAIN_THREAD();
    // Without an installed request nothing happens and the host keeps running.
    if (m_terminationRequest)
        m_terminationRequest();
}

// Only the result `valid` returns; any other one throws, so a result added later is refused by
// default. The signature is expected at the archive's path plus ".sig" ("App.zip" and
// "App.zip.sig"), where the install step stores it.
void OVUpdateInstallerClient::verifyArchive(const fs::path& archive) const {
    const auto check = cw::update::checkArchiveSignature(
        archive, fs::path(archive.string() + ".sig"), publicKey());
    if (check == cw::update::ArchiveSignatureCheck::valid)
        return;
    OVLog(1, "OVUpdate: the update's signature was refused: %s", cw::update::describe(check));
    OVError error = installError(cw::update::describe(check));
    error.setRecoverySuggestion(localized(
        "Nothing was installed. Download the latest version from the website.", "signature error"));
    throw error;
}

// Replacing a bundle changes entries in its parent folder, so both must be writable. In
// installUnarchivedApp the answer only selects a log line; the launch is the same either way.
bool OVUpdateInstallerClient::needsAuthorizationToInstallTo(const fs::path& bundle) {
    return !writable(bundle) || !writable(bundle.parent_path());
}

fs::path OVUpdateInstallerClient::helperCopyFolder() const {
    return OVUpdater::sharedUpdater().updateCacheDirectoryFilePath() / kOVUpdateInstallerName;
}

fs::path OVUpdateInstallerClient::prepareInstallerHelperTool() {
    OV_ASSERT_MAIN_THREAD();
    const fs::path copy = helperCopyFolder();
    std::error_code error;
    // symlink_status also finds a link whose target is gone, and remove_all then deletes the link
    // itself, not what it points to.
    if (fs::exists(fs::symlink_status(copy, error))) {
        fs::remove_all(copy, error);
        if (error)
            throw installError("A pre-existing installer tool could not be removed.", error);
    }
    // Must come before create_directory, which makes only the last folder of a path and fails if
    // the cache folder is absent.
    try {
        (void)OVUpdater::sharedUpdater().preparedUpdateCacheDirectory();
    } catch (const OVError& failure) {
        OVError wrapped =
            installError("The folder to contain the installer tool could not be created.");
        wrapped.addUnderlyingError(failure);
        throw wrapped;
    }
    fs::create_directory(copy, error);
    for (const char* name : {kOVUpdateInstallerName, kOVUpdateInstallerSwapName}) {
        // The first failure, including one from create_directory, skips the remaining copies and
        // stays in `error` for the throw below.
        if (!error)
            fs::copy_file(helpersFolder() / name, copy / name, error);
    }
    // A half-made copy never stays behind.
    if (error) {
        // The removal uses an error code of its own, so the cause of the failed copy is still
        // there to be reported.
        removeInstallerHelperTool();
        throw installError("The installer tool could not be copied into its temporary location.",
                           error);
    }
    // Both programs must be regular files. An item of another kind leaves `error` clear, and the
    // thrown error then has no underlying one.
    if (!fs::is_regular_file(copy / kOVUpdateInstallerName, error) ||
        !fs::is_regular_file(copy / kOVUpdateInstallerSwapName, error)) {
        removeInstallerHelperTool();
        throw installError("The copied installer tool does not exist where it should.", error);
    }
    return copy;
}

void OVUpdateInstallerClient::removeInstallerHelperTool() {
    OV_ASSERT_MAIN_THREAD();
    std::error_code error;
    if (!fs::exists(helperCopyFolder(), error))
        return;
    fs::remove_all(helperCopyFolder(), error);
    // Only logged: the next prepareInstallerHelperTool removes leftovers again and throws if it
    // cannot.
    if (error)
        OVLog(1, "The installer helper tool could not be removed. %s", error.message().c_str());
}

// Passes on a fixed list of variables instead of the whole environment. One that is not set is
// left out rather than given as empty text, so the helper can tell the two apart.
std::map<std::string, std::string> OVUpdateHelperEnvironment(const std::string& hostName) {
    std::map<std::string, std::string> environment{{"HostApplicationName", hostName}};
    for (const char* name :
         {"PATH", "HOME", "USER", "LANG", "LC_ALL", "LC_MESSAGES", "DISPLAY", "WAYLAND_DISPLAY",
          "XAUTHORITY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
          "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CURRENT_DESKTOP",
          "QT_QPA_PLATFORM", "TMPDIR"}) {
        if (const char* value = std::getenv(name))
            environment[name] = value;
    }
    return environment;
}

void OVUpdateInstallerClient::installUnarchivedApp(const fs::path& app, const fs::path& archive) {
    OV_ASSERT_MAIN_THREAD();
    // Comes first because it can throw: a failure here leaves before any process has been started.
    const fs::path copy = prepareInstallerHelperTool();
    const fs::path host = hostBundlePath();
    OVLog(5, needsAuthorizationToInstallTo(host) ? "OVUpdate: Installing needs authorization"
                                                 : "OVUpdate: Installing needs no authorization");
    ProcessOptions options;
    options.executable = (copy / kOVUpdateInstallerName).string();
    // The helper reads these by position: this process's id, the new application, the bundle to
    // replace, the archive.
    options.arguments = {std::to_string(::getpid()), app.string(), host.string(), archive.string()};
    options.inheritEnvironment = false;
    options.environmentOverlay = OVUpdateHelperEnvironment(OVUpdateHost::host().name());
    std::string described;
    for (const auto& argument : options.arguments)
        described += " " + argument;
    OVLog(5, "OVUpdate: Launching installer%s", described.c_str());
    try {
        startDetached(options);
    } catch (const OVError& failure) {
        OVLog(1, "OVUpdate: Installer task failed to launch. %s", failure.description().c_str());
        // A failed launch leaves no copy behind. The error thrown below makes installDoInstall
        // turn to the Downloads folder.
        removeInstallerHelperTool();
        OVError error(
            "NSCocoaErrorDomain", 0,
            localized("The update could not be installed because the updater tool could not be "
                      "launched.",
                      "install error"));
        error.setFailureReason(failure.failureReason().empty() ? failure.description()
                                                               : failure.failureReason());
        throw error;
    }
    OVLog(5, "OVUpdate: installer task launched successfully. Quitting now...");
    // Asked only after the helper has started; quitting earlier could leave the user with no
    // running application and nothing to finish the update.
    requestTermination();
}

pid_t OVUpdateInstallerClient::startLauncher(const fs::path& bundle) const {
    OV_ASSERT_MAIN_THREAD();
    ProcessOptions options;
    options.executable = (helpersFolder() / kOVUpdateLauncherName).string();
    // The third argument is empty when debug logging is off, so the launcher gets three arguments
    // in either case. It runs straight from the helpers folder, without a copy, and a failed start
    // throws to the caller.
    options.arguments = {std::to_string(::getpid()), bundle.string(),
                         OVLogGetLevel() >= 5 ? "debug" : ""};
    OVLog(5, "-[OVUpdate launch] launching using OVUpdateLauncher %s %s %s",
          options.arguments[0].c_str(), options.arguments[1].c_str(), options.arguments[2].c_str());
    return startDetached(options);
}

} // namespace ov
