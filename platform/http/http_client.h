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

#include "platform/http/http_error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cw::http {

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
    // For the connection alone.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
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
