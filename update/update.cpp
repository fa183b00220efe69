/*
 * Turns a feed entry into an update and downloads its archive. downloadWithProgress() marks the
 * download as running on the main thread and queues the transfer on updateDownloadQueue(), where
 * the file name is chosen, the cache folder is cleared and an unchanged earlier archive is used
 * again. Progress and the result return through MainQueue, and downloadEnded() settles the state
 * before it calls the completion handler. m_mutex guards the download state that both sides touch,
 * and the handlers run after it is released. A SHA-256 file beside the stored archive is what lets
 * a later download reuse it.
 */
#include "update/update.h"

#include "foundation/atomic_file.h"
#include "foundation/hex_encoding.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"
#include "logging/ov_log.h"
#include "platform/http/file_download.h"
#include "update/background_queues.h"
#include "update/update_error.h"
#include "update/updater.h"
#include "update/version_comparison.h"

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace ov {

namespace http = cw::http;

namespace {

namespace fs = std::filesystem;

// Only JSON strings count; a number, boolean or null under `key` is treated as absent, so feed
// values such as the build must be written as text.
std::optional<std::string> textOf(const nlohmann::json& item, const char* key) {
    const auto found = item.find(key);
    if (found == item.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Two empty optionals compare equal, and an empty one differs from one that holds an empty text.
template <typename T> bool sameOrBothAbsent(const std::optional<T>& a, const std::optional<T>& b) {
    return a == b;
}

std::string tryAgainSuggestion() {
    return localized("You can always download the latest version from the website, but try "
                     "quitting and relaunching the application first.",
                     "download error");
}

// Extensions that name an archive type in two parts.
constexpr const char* kDoubleExtensions[] = {".tar.gz", ".tar.bz", ".tar.bz2"};

// The cast to unsigned char is required: std::tolower() is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "App.zip" for build 123 → "App - 123.zip"; a trailing ".txt" that servers add is dropped.
std::string archiveFileName(std::string suggested, std::string build) {
    if (lowered(suggested).ends_with(".txt") && suggested.size() > 4)
        suggested.resize(suggested.size() - 4);
    // A slash in the build would split the name into folders and a NUL would cut it short, so
    // build "1/2" is written as "1-2".
    for (char& c : build) {
        if (c == '/' || c == '\0')
            c = '-';
    }
    std::string extension;
    // The two-part endings are tried first, or "App.tar.gz" for build 123 would become "App.tar -
    // 123.gz" instead of "App - 123.tar.gz". The match ignores case, but the extension keeps the
    // spelling it came with.
    for (const char* candidate : kDoubleExtensions) {
        if (lowered(suggested).ends_with(candidate) && suggested.size() > std::strlen(candidate)) {
            extension = suggested.substr(suggested.size() - std::strlen(candidate));
            break;
        }
    }
    if (extension.empty()) {
        const auto dot = suggested.rfind('.');
        // A dot at the very start does not begin an extension, so ".zip" is all stem. A name
        // without a dot gets the build at its end.
        if (dot != std::string::npos && dot > 0)
            extension = suggested.substr(dot);
    }
    const std::string stem = suggested.substr(0, suggested.size() - extension.size());
    return stem + " - " + build + extension;
}

// The suffix is appended to the whole name, not swapped for the extension: "App - 123.zip" gives
// "App - 123.zip.sha256".
fs::path checksumFileOf(const fs::path& archive) {
    return fs::path(archive.string() + ".sha256");
}

// Hashes the file in blocks of 64 KiB, so its size does not matter for memory. Returns nothing
// when the file cannot be opened or read or the digest cannot be set up.
std::optional<std::string> sha256Hex(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    char buffer[65536];
    // The last, shorter block makes read() fail but still has a count. A file of 70000 bytes gives
    // 65536, then 4464, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(in.gcount()));
    // End of file and a read error both stop the loop; bad() tells them apart, so a partly read
    // file never yields a digest.
    if (in.bad())
        return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return hexEncodedString(std::vector<std::uint8_t>(digest, digest + length));
}

// An earlier download is used again only when it is whole and unchanged since it was completed.
bool isCompleteEarlierDownload(const fs::path& file, std::optional<std::uint64_t> expected) {
    std::error_code error;
    // The cheap checks come first, so a file of the wrong size is not hashed. Without an announced
    // length nothing is reused, and symlink_status() makes a symbolic link fail the test instead
    // of being followed.
    if (!expected || !fs::is_regular_file(fs::symlink_status(file, error)) ||
        fs::file_size(file, error) != *expected || error)
        return false;
    std::ifstream in(checksumFileOf(file));
    std::string recorded;
    in >> recorded;
    // A missing or unreadable checksum file leaves `recorded` empty, which counts as no match, so
    // the archive is fetched again.
    const auto actual = sha256Hex(file);
    return actual && !recorded.empty() && recorded == *actual;
}

// Only an untrusted certificate gets a new text; it keeps the domain and code and carries the
// first error as the underlying one. Other transfer errors pass on with their own text.
OVError downloadFailure(const http::HttpError& error) {
    if (error.httpCode() == http::HttpErrorCode::untrustedCertificate) {
        OVError replaced(error.domain(), error.code(),
                         localized("The update could not be downloaded.", "download error"));
        replaced.setRecoverySuggestion(
            localized("The certificate for the server is invalid and poses a security risk. "
                      "Please download the update directly from the website.",
                      "download error"));
        replaced.addUnderlyingError(error);
        return replaced;
    }
    return error;
}

OVError httpStatusFailure(long status) {
    if (status == 404)
        return OVUpdateMakeError(
            localized("The update could not be downloaded.", "download error"), {},
            localized("The file at the URL in the update information does not exist. Please "
                      "download the update directly from the website.",
                      "download error"));
    return OVUpdateMakeError(
        localized("The update could not be downloaded.", "download error"),
        localized("The server answered with the HTTP status %ld.", "download error", status),
        tryAgainSuggestion());
}

// A failure with no text of its own, such as a folder that could not be cleared.
OVError unexpectedFailure(const std::exception& error) {
    return OVUpdateMakeError(
        localized("An error occurred while downloading the update.", "download error"),
        error.what(), tryAgainSuggestion());
}

// Guards gLastDownloadProgress, the time that OVUpdateAllowOnceEvery() works with. It is separate
// from m_mutex because that time belongs to no single update.
std::mutex gProgressMutex;
std::chrono::steady_clock::time_point gLastDownloadProgress; // shared by all downloads

} // namespace

std::shared_ptr<OVUpdate> OVUpdate::fromDictionary(const nlohmann::json& item,
                                                   std::string* failureReason) {
    auto update = std::make_shared<OVUpdate>();
    update->title = textOf(item, "title").value_or("");
    update->itemDescription = textOf(item, "description");
    update->dateString = textOf(item, "date");
    update->releaseType = textOf(item, "releaseType");
    // The build becomes `version`, which is used for the archive name and ignore(), while the
    // feed's "version" is only the display text. Build "123" with version "1.2.3" gives version
    // "123" and displayVersion "1.2.3"; without a "version" both are "123".
    const auto build = textOf(item, "build");
    update->version = build.value_or("");
    update->displayVersion = textOf(item, "version").value_or(update->version);
    update->expirationDateString = textOf(item, "expirationDate");
    update->releaseNotesURL = textOf(item, "releaseNotesURL");
    update->fileURL = textOf(item, "downloadURL");
    update->linkURL = textOf(item, "webpageURL");
    if (const auto autodownload = textOf(item, "autodownload")) {
        // The comparison is exact and case-sensitive: "no" turns automatic downloading off, while
        // "No" or any other text leaves it on.
        if (*autodownload == "false" || *autodownload == "no" || *autodownload == "disable" ||
            *autodownload == "disabled")
            update->excludeFromAutoDownloading = true;
    }
    if (const auto size = textOf(item, "preferredDisplaySize"))
        update->preferredDisplaySize = OVUpdateSizeFromString(*size);
    update->conditions = OVUpdateItemConditions::conditionsFromDictionary(item);
    if (!build) {
        if (failureReason)
            *failureReason = "Update lacks 'build' attribute";
        return nullptr;
    }
    // A web page link alone is enough; such an update is kept, but canBeDownloaded() answers false
    // for it.
    if (!update->fileURL && !update->linkURL) {
        if (failureReason)
            *failureReason = "Update lacks download URL or a link.";
        return nullptr;
    }
    // Writing the item out costs as much as the feed is large; only when someone reads it.
    if (!update->dateString && OVLogIsEnabled(6))
        OVLog(6, "Update has no date: %s", item.dump().c_str());
    return update;
}

std::optional<OVDate> OVUpdate::date() const {
    if (!dateString)
        return std::nullopt;
    // A date that cannot be parsed is logged and answered like a missing one, so callers cannot
    // tell the two apart.
    auto date = OVUpdateDateFromString(*dateString);
    if (!date)
        OVLog(6,
              "Update date getObjectValue error:%s -- yyyy-MM-dd HH:mm:ss -- America/Los_Angeles",
              dateString->c_str());
    return date;
}

std::optional<OVDate> OVUpdate::expirationDate() const {
    return expirationDateString ? OVUpdateDateFromString(*expirationDateString) : std::nullopt;
}

std::string OVUpdate::description() const {
    return "<OVUpdate " + title + "> " + version;
}

bool OVUpdate::isEqual(const OVUpdate& other) const {
    return title == other.title && version == other.version && dateString == other.dateString &&
           sameOrBothAbsent(itemDescription, other.itemDescription) && extra == other.extra &&
           releaseType == other.releaseType && releaseNotesURL == other.releaseNotesURL &&
           fileURL == other.fileURL && linkURL == other.linkURL &&
           expirationDateString == other.expirationDateString && conditions == other.conditions;
}

bool OVUpdate::isMajorVersion() const {
    // Each display version falls into exactly one of the three kinds: 2.0.0 is major, 2.1.0 is
    // minor, and 2.1.3 or 2.0.3 is a bugfix. Keep the three tests in step when changing one.
    const auto number = OVVersionNumber::versionNumberWithString(displayVersion);
    return number.format() != OVVersionNumber::majorMinorPatch ||
           (number.minorVersion() == 0 && number.patchVersion() == 0);
}

bool OVUpdate::isMinorVersion() const {
    const auto number = OVVersionNumber::versionNumberWithString(displayVersion);
    return number.format() == OVVersionNumber::majorMinorPatch && number.minorVersion() != 0 &&
           number.patchVersion() == 0;
}

bool OVUpdate::isBugfixVersion() const {
    const auto number = OVVersionNumber::versionNumberWithString(displayVersion);
    return number.format() == OVVersionNumber::majorMinorPatch && number.patchVersion() != 0;
}

void OVUpdate::ignore() const {
    // Stores the build, not the display version, together with the current time. There is one
    // entry under the key, so ignoring another update replaces the earlier record.
    UserDefaults::standard().set(
        OVUpdatePrefIgnoreVersionKey,
        PlistValue::Dictionary{{"version", version},
                               {"date", PlistValue(std::chrono::system_clock::now())}});
}

// --- Download ---

bool OVUpdate::isDownloaded() const {
    // The download queue writes the path and size while other threads may read them, hence the
    // lock even for a single value. Two calls in a row can still see different moments of the
    // download.
    std::lock_guard lock(m_mutex);
    return m_isDownloaded;
}

bool OVUpdate::isDownloading() const {
    std::lock_guard lock(m_mutex);
    return m_isDownloading;
}

std::optional<fs::path> OVUpdate::downloadPath() const {
    std::lock_guard lock(m_mutex);
    return m_downloadPath;
}

double OVUpdate::downloadProgress() const {
    std::lock_guard lock(m_mutex);
    return m_downloadProgress;
}

std::uint64_t OVUpdate::downloadSize() const {
    std::lock_guard lock(m_mutex);
    return m_downloadSize;
}

void OVUpdate::downloadWithProgress(ProgressHandler progress, CompletionHandler completion) {
    OV_ASSERT_MAIN_THREAD();
    std::shared_ptr<std::atomic<bool>> cancel;
    {
        std::lock_guard lock(m_mutex);
        // Test and set happen under one lock, so a second call cannot queue the same download
        // twice. After a failed or cancelled download both flags are false and a new start is
        // possible.
        if (m_isDownloading || m_isDownloaded)
            return;
        m_downloadProgressHandler = std::move(progress);
        m_downloadCompletionHandler = std::move(completion);
        // Each download gets its own flag, so an earlier cancel cannot stop a later one. The
        // queued task shares ownership, which keeps the raw pointer in the request valid even
        // after downloadEnded() resets m_cancel.
        m_cancel = cancel = std::make_shared<std::atomic<bool>>(false);
        m_downloadReceived = 0;
        m_downloadSize = 0;
        m_downloadProgress = 0;
        m_isDownloading = true;
    }
    updateDownloadQueue().async([self = shared_from_this(), cancel, url = fileURL.value_or("")] {
        http::DownloadRequest request;
        request.url = url;
        request.cancel = cancel.get();
        std::optional<OVError> failure;
        bool reused = false;
        request.chooseFile =
            [&](const http::DownloadResponse& response) -> std::optional<fs::path> {
            {
                std::lock_guard lock(self->m_mutex);
                // Without an announced length the size becomes the largest 64-bit value, which
                // keeps the progress close to 0 until downloadEnded() sets it to 1.
                self->m_downloadSize = response.expectedLength.value_or(UINT64_MAX);
                self->m_downloadProgress = 0;
            }
            try {
                const fs::path folder = OVUpdater::sharedUpdater().preparedUpdateCacheDirectory();
                const std::string name = archiveFileName(response.suggestedFileName, self->version);
                const fs::path file = folder / name;
                {
                    std::lock_guard lock(self->m_mutex);
                    self->m_downloadPath = file;
                }
                // Older downloads, unpacked applications and helper copies go.
                for (const auto& entry : fs::directory_iterator(folder)) {
                    // The archive of the same name and its checksum file are spared, since the
                    // reuse check below needs both.
                    if (entry.path() != file && entry.path() != checksumFileOf(file))
                        fs::remove_all(entry.path());
                }
                if (isCompleteEarlierDownload(file, response.expectedLength)) {
                    // Returning no file stops the transfer in this case and after a failure alike;
                    // `reused` is what later marks this stop as a success.
                    reused = true;
                    return std::nullopt;
                }
                // The old checksum goes before new bytes arrive, so a transfer that breaks off
                // leaves no record that could vouch for the file.
                fs::remove(checksumFileOf(file));
                return file;
            } catch (const OVError& error) {
                // Exceptions are kept in `failure` rather than thrown out of the callback; the
                // stop that follows then reports them.
                failure = error;
            } catch (const std::exception& error) {
                failure = unexpectedFailure(error);
            }
            return std::nullopt;
        };
        request.progress = [self](std::uint64_t received, std::uint64_t) {
            std::lock_guard lock(gProgressMutex);
            OVUpdateAllowOnceEvery(
                [&] {
                    MainQueue::post([self, received] {
                        ProgressHandler handler;
                        double progress = 0;
                        {
                            std::lock_guard lock(self->m_mutex);
                            // A progress post can run after the download has ended; it is dropped
                            // here so that it cannot overwrite the final value.
                            if (!self->m_isDownloading)
                                return;
                            self->m_downloadReceived = received;
                            // If more arrives than was announced, the size grows with it and the
                            // fraction stays at or below 1: 120 bytes received of 100 announced
                            // gives 120/120.
                            self->m_downloadSize = std::max(self->m_downloadSize, received);
                            self->m_downloadProgress =
                                self->m_downloadSize == 0
                                    ? 0
                                    : static_cast<double>(received) /
                                          static_cast<double>(self->m_downloadSize);
                            progress = self->m_downloadProgress;
                            // The handler is copied under the lock and called outside it, because
                            // it may call downloadProgress(), which locks the same mutex.
                            handler = self->m_downloadProgressHandler;
                        }
                        if (handler)
                            handler(progress);
                    });
                },
                &gLastDownloadProgress, std::chrono::milliseconds(100));
        };

        bool successfully = false;
        try {
            const http::DownloadResult result = http::downloadToFile(request);
            switch (result.outcome) {
            case http::DownloadResult::Outcome::stored:
                // The checksum is recorded only for a completely stored file. If hashing fails the
                // download still succeeds, but a later one cannot reuse the archive.
                if (const auto digest = sha256Hex(result.file))
                    writeFileAtomically(checksumFileOf(result.file), *digest + "\n", 0600);
                successfully = true;
                break;
            case http::DownloadResult::Outcome::stopped:
                successfully = reused && !failure;
                break;
            case http::DownloadResult::Outcome::httpStatus:
                failure = httpStatusFailure(result.response.status);
                break;
            // Neither success nor failure is set, so downloadEnded() reports a cancelled download
            // without an error.
            case http::DownloadResult::Outcome::cancelled:
                break;
            }
        } catch (const http::HttpError& error) {
            failure = downloadFailure(error);
        } catch (const OVError& error) {
            failure = error;
        } catch (const std::exception& error) {
            failure = unexpectedFailure(error);
        }
        if (failure)
            successfully = false;
        // The state is settled on the main thread, where the handlers must run; `self` keeps the
        // update alive until then.
        MainQueue::post(
            [self, successfully, failure] { self->downloadEnded(successfully, failure); });
    });
}

void OVUpdate::cancelDownload() {
    OV_ASSERT_MAIN_THREAD();
    std::lock_guard lock(m_mutex);
    // Only raises the flag. The download counts as running until the transfer has stopped and
    // downloadEnded() has run, so a new start before that is ignored.
    if (m_isDownloading && m_cancel)
        *m_cancel = true;
}

void OVUpdate::cleanup() {
    OV_ASSERT_MAIN_THREAD();
    const auto path = downloadPath();
    if (!path)
        return;
    std::error_code ignored;
    // Removes the whole folder around the archive, including the checksum file and anything else
    // in it. Errors are ignored, so the caller does not learn whether everything went.
    fs::remove_all(path->parent_path(), ignored);
}

void OVUpdate::downloadEnded(bool successfully, std::optional<OVError> error) {
    OV_ASSERT_MAIN_THREAD();
    ProgressHandler progress;
    CompletionHandler completion;
    double finalProgress = 0;
    {
        std::lock_guard lock(m_mutex);
        std::error_code ignored;
        // Success is believed only if the file is there at this moment; it could have been deleted
        // between the end of the transfer and this call.
        if (successfully && (!m_downloadPath || !fs::is_regular_file(*m_downloadPath, ignored))) {
            successfully = false;
            error = OVUpdateMakeError(
                localized("An error occurred while downloading the update.", "download error"),
                localized("The downloaded file is unexpectedly missing.", "download error"),
                tryAgainSuggestion());
        }
        m_isDownloaded = successfully;
        m_downloadProgress = successfully ? 1.0 : 0.0;
        m_isDownloading = false;
        if (!successfully)
            m_downloadPath.reset();
        finalProgress = m_downloadProgress;
        // Both handlers are taken out and cleared under the lock, so each download reports its end
        // once and whatever they captured is released. They are called after unlocking, since they
        // may read the state or start another download.
        progress = std::move(m_downloadProgressHandler);
        completion = std::move(m_downloadCompletionHandler);
        m_downloadProgressHandler = nullptr;
        m_downloadCompletionHandler = nullptr;
        m_cancel.reset();
    }
    if (error)
        OVLog(1, "OVUpdate: download failed: %s", error->description().c_str());
    // On success this reports 1.0, even if the last throttled progress report was skipped; after a
    // cancel it reports 0.0. With an error only the completion handler is called.
    if (!error && progress)
        progress(finalProgress);
    if (completion)
        completion(error);
}

} // namespace ov
