// One update offered by the feed: what the feed says about it, and the download of its archive
// into the updater's cache folder. Downloads run one at a time, in the order they were started.
//
// Thread rules: the feed fields are filled while the feed is parsed and only read afterwards (any
// thread). The download and the installation are driven from the main queue:
// downloadWithProgress(), cancelDownload(), cleanup(), installWithErrorHandler() and launch() on
// the main thread only (debug builds assert it); the progress, completion and error callbacks run
// there too. The download and installation state may be read from any thread.
//
// Failures reach the completion callback as OVError: the download's own texts for a missing file,
// an untrusted server certificate, an answer with an error status (nothing is stored then), a cut
// short or otherwise failed transfer, and a cache folder that is not private. A cancelled download
// completes without an error and without a file.
#pragma once

#include "foundation/ov_error.h"
#include "update/update_item.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ov {

class OVUpdate : public OVUpdateItem, public std::enable_shared_from_this<OVUpdate> {
public:
    using ProgressHandler = std::function<void(double progress)>;
    using CompletionHandler = std::function<void(const std::optional<OVError>& error)>;

    OVUpdate() = default;
    OVUpdate(const OVUpdate&) = delete;
    OVUpdate& operator=(const OVUpdate&) = delete;

    // The feed's key as written.
    std::string trackName;
    // The build ("CFBundleVersion" of the update), compared with the running build.
    std::string version;
    std::string displayVersion;
    std::optional<std::string> itemDescription;
    std::optional<std::string> extra;
    std::optional<std::string> releaseType;
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> fileURL;
    std::optional<std::string> linkURL;
    std::optional<std::string> expirationDateString;

    // An update from its feed entry; none without "build", or without both "downloadURL" and
    // "webpageURL" (then `failureReason` is set when given).
    [[nodiscard]] static std::shared_ptr<OVUpdate>
    fromDictionary(const nlohmann::json& item, std::string* failureReason = nullptr);

    [[nodiscard]] std::optional<OVDate> date() const override;
    [[nodiscard]] std::optional<OVDate> expirationDate() const;
    [[nodiscard]] bool canBeDownloaded() const { return fileURL.has_value(); }
    [[nodiscard]] std::string description() const;
    [[nodiscard]] bool isEqual(const OVUpdate& other) const;

    // Release kind, from the display version (free text counts as major).
    [[nodiscard]] bool isMajorVersion() const;
    [[nodiscard]] bool isMinorVersion() const;
    [[nodiscard]] bool isBugfixVersion() const;
    // Records this build as skipped by the user (see OVUpdater::isUpdateIgnored).
    void ignore() const;

    // --- Download ---

    // Starts the download unless one runs or has finished (then neither callback is ever called).
    void downloadWithProgress(ProgressHandler progress, CompletionHandler completion);
    // Ends a running download as unsuccessful, without an error.
    void cancelDownload();
    // Removes the folder that holds the downloaded archive.
    void cleanup();

    [[nodiscard]] bool isDownloaded() const;
    [[nodiscard]] bool isDownloading() const;
    bool excludeFromAutoDownloading = false;
    [[nodiscard]] std::optional<std::filesystem::path> downloadPath() const;
    [[nodiscard]] double downloadProgress() const;
    // The announced length; the largest value when the server gave none.
    [[nodiscard]] std::uint64_t downloadSize() const;

    // --- Installation ---

    using InstallErrorHandler = std::function<void(const std::optional<OVError>& error)>;
    // Installs the downloaded update: fetches the archive's signature ("<archive URL>.sig"),
    // refuses the archive unless it verifies, unpacks it and hands it to the installer helper,
    // which takes over once the host has quit. Does nothing while installing or before the
    // download has completed. The handler runs on the main queue only when the installation does
    // not hand over: with the error, or with none when the new version was moved into the
    // Downloads folder instead.
    void installWithErrorHandler(InstallErrorHandler handler);
    void cancelInstalling() {}
    [[nodiscard]] bool isInstalling() const;
    [[nodiscard]] bool isInstalled() const;
    // Relaunches the host: starts the launcher, then asks the host to terminate.
    void launch();

    struct DownloadState;

private:
    void installDoUnarchive();
    void installDoInstall(const std::filesystem::path& app);
    void installFailed(const std::optional<OVError>& error);

    void downloadEnded(bool successfully, std::optional<OVError> error);

    mutable std::mutex m_mutex;
    ProgressHandler m_downloadProgressHandler;
    CompletionHandler m_downloadCompletionHandler;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_isDownloaded = false;
    bool m_isDownloading = false;
    std::optional<std::filesystem::path> m_downloadPath;
    double m_downloadProgress = 0;
    std::uint64_t m_downloadReceived = 0;
    std::uint64_t m_downloadSize = 0;
    InstallErrorHandler m_installErrorHandler; // main thread
    bool m_isInstalling = false;
    bool m_isInstalled = false;
};

} // namespace ov
