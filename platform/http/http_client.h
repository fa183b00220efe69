// HTTP exchanges over libcurl, shared by the notary client and the update framework: a bounded
// answer in memory, or a download streamed into a file with progress and cancel; http and https
// only, redirects only when the request allows them (never from https down to http), and optional
// AWS Signature V4 signing for uploads.
//
// Blocks until the exchange ends; any thread (each call has its own connection). Failures throw
// HttpError: transport when no (complete) answer came, tooLarge when the answer is larger than the
// request allows, untrustedCertificate when the server's certificate was refused, fileSystem when
// a local file cannot be read or written. An answer with an error status is returned, not thrown:
// callers know what their service's error bodies look like.
#pragma once

#include "foundation/ov_error.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cw::http {

inline constexpr const char* kHttpErrorDomain = "cw.http";

enum class HttpErrorCode {
    invalidArgument = 1, // a request that cannot be sent (method, file)
    transport,           // no answer, or the connection broke off before the answer was whole
    tooLarge,            // the answer is larger than the request allows
    untrustedCertificate,
    fileSystem,
};

class HttpError : public ov::OVError {
public:
    HttpError(HttpErrorCode code, std::string description, std::string subject = {});

    [[nodiscard]] HttpErrorCode httpCode() const { return m_httpCode; }
    // A transport failure in which no connection came about before the time ran out.
    [[nodiscard]] bool connectTimedOut() const { return m_connectTimedOut; }
    // libcurl's own text of a transport failure.
    [[nodiscard]] const std::string& transportText() const { return m_transportText; }

    HttpError& setTransport(std::string text, bool connectTimedOut);

private:
    HttpErrorCode m_httpCode;
    bool m_connectTimedOut = false;
    std::string m_transportText;
};

// Signs the request for S3: the key id and secret are handed to libcurl in memory only.
struct AwsSignature {
    std::string accessKeyId;
    std::string secretAccessKey;
    std::string provider = "aws:amz:us-west-2:s3";
};

struct HttpRequest {
    std::string method = "GET"; // GET, POST (with body) or PUT (with uploadFile)
    std::string url;
    std::vector<std::string> headers; // "Name: value"; never logged
    std::string body;
    std::optional<std::filesystem::path> uploadFile;
    std::optional<AwsSignature> awsSignature;
    std::size_t maxResponseBytes = 1u << 20;
    // Redirects followed at most; 0 follows none (the answer is the redirect itself).
    int maxRedirects = 0;
    // For the whole exchange; zero means none (uploads of large files), which still gives up when
    // nothing moves for two minutes.
    std::chrono::seconds timeout = std::chrono::seconds(120);
    std::string userAgent = "Cratewright/1.0";
    // Called with bytes sent so far and in all, during uploads.
    std::function<void(std::uint64_t sent, std::uint64_t total)> uploadProgress;
};

struct HttpResponse {
    long status = 0;
    std::string contentType;
    std::string body;
};

HttpResponse performHttpRequest(const HttpRequest& request);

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
