// Downloads streamed into a file over the shared HTTP layer, with progress and cancel: what the
// update framework fetches archives with.
//
// Blocks until the transfer ends; any thread. Failures throw HttpError (see http_client.h): a
// transfer that fails, is cut short (fewer bytes than announced) or exceeds its limit leaves no
// file behind. An answer with an error status, a transfer the caller stopped and a cancelled one
// are outcomes, not errors.
#pragma once

#include "platform/http/http_client.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cw::http {

// What the server answered to a download, known before the first byte of the body is stored.
struct DownloadResponse {
    long status = 0;
    std::string contentType;
    std::string effectiveUrl;
    // The length the server announced; absent when it gave none.
    std::optional<std::uint64_t> expectedLength;
    // The last path component of the final address, percent-decoded; "download" when that is
    // empty or not a plain file name.
    std::string suggestedFileName;
};

struct DownloadRequest {
    std::string url;
    std::vector<std::string> headers;
    int maxRedirects = 10;
    std::uint64_t maxBytes = std::uint64_t(4) << 30;
    std::chrono::seconds connectTimeout = std::chrono::seconds(30);
    std::string userAgent = "Cratewright/1.0";
    // Called once with a successful (2xx) answer, before any byte is stored: gives the file to
    // write (created 0600 or truncated; a symbolic link there is refused), or none to stop the
    // transfer without an error. It and `progress` run inside libcurl and must not throw.
    std::function<std::optional<std::filesystem::path>(const DownloadResponse&)> chooseFile;
    // Called as bytes arrive (received so far, announced length or 0).
    std::function<void(std::uint64_t received, std::uint64_t expected)> progress;
    // Set from any thread to end the transfer; the outcome is then `cancelled`.
    const std::atomic<bool>* cancel = nullptr;
};

struct DownloadResult {
    enum class Outcome {
        stored,     // the whole body is in `file`
        httpStatus, // the server answered an error status; nothing was stored
        stopped,    // chooseFile gave none
        cancelled,  // `cancel` was set; the partial file was removed
    };
    Outcome outcome = Outcome::stored;
    DownloadResponse response;
    std::filesystem::path file;
    std::uint64_t bytesStored = 0;
};

// Streams the body into the file chooseFile names. A transfer that fails, is cut short (fewer
// bytes than announced), is cancelled or exceeds maxBytes leaves no file behind.
DownloadResult downloadToFile(const DownloadRequest& request);

} // namespace cw::http
