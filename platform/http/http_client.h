// HTTP exchanges over libcurl, shared by the notary client and the update framework: a bounded
// answer in memory (downloads into a file are file_download.h); http and https only, redirects
// only when the request allows them (never from https down to http), and optional AWS Signature
// V4 signing for uploads.
//
// Blocks until the exchange ends; any thread (each call has its own connection). Failures throw
// HttpError: transport when no (complete) answer came, tooLarge when the answer is larger than the
// request allows, untrustedCertificate when the server's certificate was refused, fileSystem when
// a local file cannot be read or written. An answer with an error status is returned, not thrown:
// callers know what their service's error bodies look like.
#pragma once

#include "foundation/ov_error.h"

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

} // namespace cw::http
