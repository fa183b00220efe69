// Hands a verified, unpacked update to the installer helper and ends the host, and relaunches the
// host through the launcher. The helper (a program of its own) waits for the host to exit, swaps
// the bundles (through pkexec when the host's folder needs administrator rights), starts the new
// application as the user and cleans up.
//
// Where things are: the helpers lie in <bundle>/Contents/Helpers of an installed application,
// else next to the running executable; the helper is copied into the private cache folder before
// it starts, so replacing the bundle cannot pull it away.
//
// Thread rules: installUnarchivedApp(), the helper copy, startLauncher() and requestTermination()
// on the main thread only (debug builds assert it); verifyArchive() and the getters also from the
// background thread that checks a download, once the setters have run at start-up.
//
// Failures throw OVError (domain "OVUpdater", description "The application update could not be
// installed.") naming the step that failed; a helper that could not be started leaves no copy
// behind.
#pragma once

#include "foundation/ov_error.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ov {

inline constexpr const char* kOVUpdateInstallerName = "OVUpdateInstaller";
inline constexpr const char* kOVUpdateInstallerSwapName = "OVUpdateInstallerSwap";
inline constexpr const char* kOVUpdateLauncherName = "OVUpdateLauncher";
// The key in the application's Info.plist: base64 of the publisher's Ed25519 public key.
inline constexpr const char* kOVUpdatePublicKeyInfoKey = "OVUpdatePublicKey";

class OVUpdateInstallerClient {
public:
    [[nodiscard]] static OVUpdateInstallerClient& sharedInstance();

    // The folder holding the helper programs.
    [[nodiscard]] std::filesystem::path helpersFolder() const;
    void setHelpersFolder(std::filesystem::path folder) { m_helpersFolder = std::move(folder); }
    // The application the helper replaces; the host's bundle unless set.
    [[nodiscard]] std::filesystem::path hostBundlePath() const;
    void setHostBundlePath(std::filesystem::path path) { m_hostBundlePath = std::move(path); }
    // The public key archives are checked with; the host's "OVUpdatePublicKey" unless set.
    [[nodiscard]] std::string publicKey() const;
    void setPublicKey(std::string key) { m_publicKey = std::move(key); }

    // How the host ends once the helper runs: its normal termination, so edited documents are
    // reviewed and running work is cancelled. Without one, nothing ends the host: the helper waits
    // for it to quit.
    void setTerminationRequest(std::function<void()> request) {
        m_terminationRequest = std::move(request);
    }
    void requestTermination() const;

    // Checks `archive` against `<archive>.sig` with publicKey(); throws the refusal otherwise.
    void verifyArchive(const std::filesystem::path& archive) const;

    // Starts the helper for the unpacked `app` (from `archive`) and asks the host to terminate.
    void installUnarchivedApp(const std::filesystem::path& app,
                              const std::filesystem::path& archive);
    // The bundle or its folder is not writable by this account.
    [[nodiscard]] static bool needsAuthorizationToInstallTo(const std::filesystem::path& bundle);

    // Copies the helper into the cache folder; answers the copy's folder.
    std::filesystem::path prepareInstallerHelperTool();
    void removeInstallerHelperTool();

    // Starts the launcher, which starts the application at `bundle` once this process has ended.
    // Answers its process id. Throws OVError when it cannot start.
    pid_t startLauncher(const std::filesystem::path& bundle) const;

private:
    OVUpdateInstallerClient() = default;
    [[nodiscard]] std::filesystem::path helperCopyFolder() const;

    std::optional<std::filesystem::path> m_helpersFolder;
    std::optional<std::filesystem::path> m_hostBundlePath;
    std::optional<std::string> m_publicKey;
    std::function<void()> m_terminationRequest;
};

// The environment the helper gets: "HostApplicationName" and what a program of this session needs
// to show a window and find the user's folders; nothing else of the host's environment.
[[nodiscard]] std::map<std::string, std::string>
OVUpdateHelperEnvironment(const std::string& hostName);

} // namespace ov
