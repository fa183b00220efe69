/*
 * Takes a downloaded update through signature check, unpacking and hand-over to the installer
 * helper, with a move into the Downloads folder as the fallback. Control starts on the main
 * thread, does the slow work on the install queue and comes back to the main thread to install or
 * report. The installing and downloaded flags and the error handler are shared between threads and
 * change under m_mutex. When the helper starts, the host is asked to quit and the handler is not
 * called; the other ways out go through installFailed.
 */
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "foundation/standard_paths.h"
#include "logging/ov_log.h"
#include "platform/http/file_download.h"
#include "update/background_queues.h"
#include "update/update.h"
#include "update/update_error.h"
#include "update/update_install_presenter.h"
#include "update/update_installer_client.h"
#include "update/update_unarchiver.h"


namespace ov {

namespace fs = std::filesystem;
namespace http = cw::http;

namespace {

// Fetches "<archive URL>.sig" next to the archive. A missing signature is not an error here: the
// check that follows refuses the archive.
void fetchSignature(const std::string& archiveURL, const fs::path& archive) {
    const fs::path signature(archive.string() + ".sig");
    std::error_code ignored;
    // An older signature at this path must go first: if the fetch then fails, the check would
    // otherwise judge the new archive by a leftover file.
    fs::remove(signature, ignored);
    http::DownloadRequest request;
    request.url = archiveURL + ".sig";
    request.maxBytes = 4096;
    // The response has no say in the file name, because verifyArchive looks for the signature at
    // exactly this path.
    request.chooseFile = [&](const http::DownloadResponse&) -> std::optional<fs::path> {
        return signature;
    };
    try {
        const auto result = http::downloadToFile(request);
        if (result.outcome == http::DownloadResult::Outcome::httpStatus)
            OVLog(1, "OVUpdate: the signature was answered with the HTTP status %ld",
                  result.response.status);
    } catch (const http::HttpError& error) {
        OVLog(1, "OVUpdate: the signature could not be fetched: %s", error.description().c_str());
    }
}

// "App.app" of display version "2.1" → "App 2.1.app", in `folder`.
fs::path fallbackName(const fs::path& folder, const fs::path& app,
                      const std::string& displayVersion) {
    return folder / (app.stem().string() + " " + displayVersion + app.extension().string());
}

} // namespace

bool OVUpdate::isInstalling() const {
    std::lock_guard lock(m_mutex);
    return m_isInstalling;
}

bool OVUpdate::isInstalled() const {
    std::lock_guard lock(m_mutex);
    return m_isInstalled;
}

// Needs a finished download. A call that comes too early or during a running installation is
// dropped, and its handler is neither stored nor called. Testing and setting the flag under one
// lock lets only one caller through.
void OVUpdate::installWithErrorHandler(InstallErrorHandler handler) {
    OV_ASSERT_MAIN_THREAD();
    {
        std::lock_guard lock(m_mutex);
        if (m_isInstalling || !m_isDownloaded)
            return;
        m_isInstalling = true;
        m_installErrorHandler = std::move(handler);
    }
    OVLog(5, "OVUpdate: Beginning Installation");
    installDoUnarchive();
}

void OVUpdate::installDoUnarchive() {
    OVLog(5, "OVUpdate: Beginning unarchive");
    const auto archive = downloadPath();
    // The captured shared pointer keeps the update alive until the queue is done, so the object
    // must be owned by a shared_ptr. Path and address are copied here, before the switch of
    // threads, so the job does not read those members itself.
    updateInstallQueue().async([self = shared_from_this(), archive = archive.value_or(fs::path()),
                                url = fileURL.value_or("")] {
        // Nothing is unpacked before the archive is known to come from the publisher.
        fetchSignature(url, archive);
        try {
            OVUpdateInstallerClient::sharedInstance().verifyArchive(archive);
        } catch (const OVError& error) {
            // The state is reset before installFailed, so by the time the handler runs the update
            // already reads as not downloaded and a new installation is refused until it is
            // fetched again.
            MainQueue::post([self, error] {
                // What the publisher did not sign never stays in the cache, where a later page
                // could find it at a known path; the update counts as not downloaded again.
                self->cleanup();
                {
                    // This block ends before installFailed is called, because that method locks
                    // the same mutex.
                    std::lock_guard lock(self->m_mutex);
                    self->m_isDownloaded = false;
                    self->m_downloadPath.reset();
                    self->m_downloadProgress = 0;
                }
                self->installFailed(error);
            });
            return;
        }
        OVUpdateUnarchiver::unarchive(
            archive, [] {},
            [self](const std::optional<fs::path>& app, const std::optional<OVError>& error) {
                if (app && !error)
                    self->installDoInstall(*app);
                else
                    self->installFailed(error);
            });
    });
}

// Tries the helper first and touches Downloads only if that throws. On success m_isInstalling
// stays set, which keeps a second installation from starting while the host is quitting.
void OVUpdate::installDoInstall(const fs::path& app) {
    OV_ASSERT_MAIN_THREAD();
    OVLog(5, "OVUpdate: Beginning install");
    OVUpdateInstallerClient& client = OVUpdateInstallerClient::sharedInstance();
    try {
        client.installUnarchivedApp(app, downloadPath().value_or(fs::path()));
        // The host quits through its normal termination; the helper waits for that.
        return;
    } catch (const OVError& error) {
        OVLog(1, "[OVUpdate] Installing the update failed: %s", error.description().c_str());
    }
    const fs::path downloads = downloadsFolder();
    std::error_code failure;
    fs::create_directories(downloads, failure);
    if (failure) {
        installFailed(
            OVError("NSPOSIXErrorDomain", failure.value(), failure.message(), downloads.string()));
        return;
    }
    // Never over an item the user keeps there.
    const fs::path destination = fallbackName(downloads, app, displayVersion);
    // symlink_status does not follow links, so even a link whose target is gone counts as an
    // existing item. rename sets the error code anew, so nothing left over from this test is taken
    // for a failed move.
    if (!fs::exists(fs::symlink_status(destination, failure)))
        fs::rename(app, destination, failure);
    else
        failure = std::make_error_code(std::errc::file_exists);
    if (!failure) {
        OVUpdateInstallPresenter::shared().presentNewVersionInDownloads(destination);
        // No error is passed, since the user has the new version in Downloads, but the update
        // still does not count as installed.
        installFailed(std::nullopt);
        return;
    }
    OVLog(1, "[OVUpdate] Fallback to moving the update into Downloads failed: %s",
          failure.message().c_str());
    // The causes, from the helper and from the move, go only to the log; the caller gets this
    // general message with its advice.
    OVError error(
        "OVUpdate", 0,
        localized("The application could not be installed automatically.", "install error"));
    error.setRecoverySuggestion(localized(
        "To update, go to the website and download the latest version directly.", "install error"));
    installFailed(error);
}

void OVUpdate::installFailed(const std::optional<OVError>& error) {
    InstallErrorHandler handler;
    {
        std::lock_guard lock(m_mutex);
        m_isInstalling = false;
        m_isInstalled = false;
        handler = std::move(m_installErrorHandler);
        // A moved-from std::function has an unspecified value, so it is cleared explicitly; this
        // way one installation reports at most once.
        m_installErrorHandler = nullptr;
    }
    // Posted rather than called, so the handler runs without the lock and may query this update or
    // start another installation.
    if (handler)
        MainQueue::post([handler, error] { handler(error); });
}

void OVUpdate::launch() {
    OV_ASSERT_MAIN_THREAD();
    OVLog(5, "-[OVUpdate launch]");
    OVUpdateInstallerClient& client = OVUpdateInstallerClient::sharedInstance();
    try {
        client.startLauncher(client.hostBundlePath());
    } catch (const OVError& error) {
        OVLog(1, "OVUpdate failed to launch with OVUpdateLauncher. %s",
              error.description().c_str());
    }
    // Reached whether or not the launcher started: a failure is logged, and the host is still
    // asked to quit.
    client.requestTermination();
}

} // namespace ov
