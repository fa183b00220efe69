/*
 * Carries out one blocking HTTP request with libcurl: a GET, a POST from memory or a PUT from a
 * file, signed for AWS when asked. performHttpRequest makes a fresh handle for each call, sets its
 * options and runs the transfer, during which libcurl calls back into collect and reportProgress.
 * An HTTP status such as 404 or 500 comes back as a normal response; exceptions stand for requests
 * that could not be set up or finished. Only the one-time start of libcurl is shared between
 * calls.
 */
#include "platform/notary/http_client.h"

#include "platform/notary/notary_error.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace cw::notary {

namespace {

void initialiseCurlOnce() {
    // curl_global_init is not thread-safe in every libcurl, so concurrent first requests wait here
    // for a single call.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ResponseSink {
    std::string* body;
    std::size_t limit;
    // Tells a transfer stopped by `collect` from one that failed on the network.
    bool overflow = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<ResponseSink*>(user);
    const std::size_t bytes = size * count;
    // A body of exactly `limit` bytes still fits. Returning fewer bytes than were offered makes
    // libcurl end the transfer with a write error.
    if (sink->body->size() + bytes > sink->limit) {
        sink->overflow = true;
        return 0;
    }
    sink->body->append(data, bytes);
    return bytes;
}

int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal,
                   curl_off_t uploadNow) {
    const auto* request = static_cast<const HttpRequest*>(user);
    if (request->uploadProgress && uploadTotal > 0)
        request->uploadProgress(static_cast<std::uint64_t>(uploadNow),
                                static_cast<std::uint64_t>(uploadTotal));
    return 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Overwrites the copies of secrets that libcurl was given, once it is done with them.
void wipe(std::string& text) {
    // volatile keeps the compiler from dropping writes to a string that is not read again.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
}

} // namespace

HttpResponse performHttpRequest(const HttpRequest& request) {
    initialiseCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw NotaryError(NotaryErrorCode::transport, "The HTTP client could not be started.");
    CURL* handle = curl.get();

    HttpResponse response;
    ResponseSink sink{&response.body, request.maxResponseBytes};
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as a 3xx response, so the request's headers are not sent on to another
    // address.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    // Zero would select libcurl's own default, so the smallest value passed is 1 ms.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, request.connectTimeout.count())));
    // Ends a transfer that stays below one byte a second for 120 seconds. When no total timeout is
    // set, this is what stops a stalled one.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 120L);
    if (request.timeout.count() > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Cratewright-notarytool/1.0");

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl_slist_free_all);
    for (const std::string& header : request.headers) {
        curl_slist* appended = curl_slist_append(headers.get(), header.c_str());
        if (!appended)
            throw NotaryError(NotaryErrorCode::transport, "The HTTP client ran out of memory.");
        // Appending to a non-empty list returns the same head, so reset without release would free
        // the list just extended. When appending fails, `headers` still owns the old list and
        // frees it.
        headers.release();
        headers.reset(appended);
    }
    if (headers)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<std::FILE, FileCloser> upload;
    if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and makes no copy. The explicit size lets the body contain
        // NUL characters.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else if (request.method == "PUT" && request.uploadFile) {
        upload.reset(std::fopen(request.uploadFile->c_str(), "rb"));
        if (!upload)
            throw NotaryError(NotaryErrorCode::fileSystem, "The file could not be opened.",
                              request.uploadFile->string());
        std::error_code error;
        const auto size = std::filesystem::file_size(*request.uploadFile, error);
        if (error)
            throw NotaryError(NotaryErrorCode::fileSystem, "The file could not be read.",
                              request.uploadFile->string());
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        // With no read callback set, libcurl reads this FILE with fread.
        curl_easy_setopt(handle, CURLOPT_READDATA, upload.get());
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &request);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, request.uploadProgress ? 0L : 1L);
    } else if (request.method != "GET") {
        throw NotaryError(NotaryErrorCode::invalidArgument,
                          "Unsupported HTTP request: " + request.method);
    }

    std::string user;
    std::string secret;
    if (request.awsSignature) {
        user = request.awsSignature->accessKeyId;
        secret = request.awsSignature->secretAccessKey;
        // In this mode libcurl takes the user name as the access key id and the password as the
        // secret key.
        curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, request.awsSignature->provider.c_str());
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, secret.c_str());
    }

    const CURLcode result = curl_easy_perform(handle);
    wipe(secret);
    // Comes before the check of `result`, as libcurl reports this stop as a write error, which
    // would then read as an unreachable service.
    if (sink.overflow)
        throw NotaryError(NotaryErrorCode::invalidResponse,
                          "The service's answer is larger than allowed (" +
                              std::to_string(request.maxResponseBytes) + " bytes).");
    if (result != CURLE_OK) {
        curl_off_t connectTime = 0;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
        const std::string text = errorText[0] ? errorText : curl_easy_strerror(result);
        // A connect time of zero means no connection was made. A stall after connecting is a
        // timeout too, but is reported as `transport`.
        if (result == CURLE_OPERATION_TIMEDOUT && connectTime == 0)
            throw NotaryError(NotaryErrorCode::connectTimeout,
                              "The service could not be reached in time: " +
                                  printableServiceText(text));
        throw NotaryError(NotaryErrorCode::transport,
                          "The service could not be reached: " + printableServiceText(text));
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    // The text belongs to the handle, so it is copied before the handle goes.
    char* contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = contentType;
    return response;
}

} // namespace cw::notary
