#include "platform/http/http_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace cw::http {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ResponseSink {
    std::string* body;
    std::size_t limit;
    bool overflow = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<ResponseSink*>(user);
    const std::size_t bytes = size * count;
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

// Redirects only when asked for, and never from https down to plain http.
void applyRedirectPolicy(CURL* handle, const std::string& url, int maxRedirects) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(maxRedirects));
    const bool secure = url.size() >= 8 && curl_strnequal(url.c_str(), "https://", 8);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

// Headers for libcurl; the list lives as long as the returned owner.
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList headerList(const std::vector<std::string>& lines) {
    HeaderList headers(nullptr, curl_slist_free_all);
    for (const std::string& header : lines) {
        curl_slist* appended = curl_slist_append(headers.get(), header.c_str());
        if (!appended)
            throw HttpError(HttpErrorCode::transport, "The HTTP client ran out of memory.");
        headers.release();
        headers.reset(appended);
    }
    return headers;
}

// Strips control characters from the server's or libcurl's text before it reaches an error.
std::string printable(std::string_view text) {
    std::string clean;
    for (unsigned char c : text.substr(0, 300))
        clean += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
    return clean;
}

HttpError transportError(CURL* handle, CURLcode result, const char* errorText) {
    curl_off_t connectTime = 0;
    curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
    const std::string text = printable(errorText[0] ? errorText : curl_easy_strerror(result));
    if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE)
        return HttpError(HttpErrorCode::untrustedCertificate,
                         "The server's certificate is not trusted: " + text)
            .setTransport(text, false);
    if (result == CURLE_PARTIAL_FILE)
        return HttpError(HttpErrorCode::transport, "The transfer was cut short: " + text)
            .setTransport(text, false);
    return HttpError(HttpErrorCode::transport, "The server could not be reached: " + text)
        .setTransport(text, result == CURLE_OPERATION_TIMEDOUT && connectTime == 0);
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A handle for one exchange with what every exchange shares: the address, the redirect policy,
// the error text and giving up when nothing moves for two minutes.
Handle openHandle(const std::string& url, int maxRedirects, const std::string& userAgent,
                  char* errorText) {
    initialiseCurlOnce();
    Handle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw HttpError(HttpErrorCode::transport, "The HTTP client could not be started.");
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    applyRedirectPolicy(handle, url, maxRedirects);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    return curl;
}

// Overwrites the copies of secrets that libcurl was given, once it is done with them.
void wipe(std::string& text) {
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
}

} // namespace

HttpError::HttpError(HttpErrorCode code, std::string description, std::string subject)
    : ov::OVError(kHttpErrorDomain, static_cast<int>(code), std::move(description),
                  std::move(subject)),
      m_httpCode(code) {}

HttpError& HttpError::setTransport(std::string text, bool connectTimedOut) {
    m_transportText = std::move(text);
    m_connectTimedOut = connectTimedOut;
    return *this;
}

HttpResponse performHttpRequest(const HttpRequest& request) {
    char errorText[CURL_ERROR_SIZE] = {};
    const Handle curl = openHandle(request.url, request.maxRedirects, request.userAgent, errorText);
    CURL* handle = curl.get();

    HttpResponse response;
    ResponseSink sink{&response.body, request.maxResponseBytes};
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    if (request.timeout.count() > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));

    const HeaderList headers = headerList(request.headers);
    if (headers)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<std::FILE, FileCloser> upload;
    if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else if (request.method == "PUT" && request.uploadFile) {
        upload.reset(std::fopen(request.uploadFile->c_str(), "rb"));
        if (!upload)
            throw HttpError(HttpErrorCode::fileSystem, "The file could not be opened.",
                            request.uploadFile->string());
        std::error_code error;
        const auto size = std::filesystem::file_size(*request.uploadFile, error);
        if (error)
            throw HttpError(HttpErrorCode::fileSystem, "The file could not be read.",
                            request.uploadFile->string());
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READDATA, upload.get());
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &request);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, request.uploadProgress ? 0L : 1L);
    } else if (request.method != "GET") {
        throw HttpError(HttpErrorCode::invalidArgument,
                        "Unsupported HTTP request: " + request.method);
    }

    std::string user;
    std::string secret;
    if (request.awsSignature) {
        user = request.awsSignature->accessKeyId;
        secret = request.awsSignature->secretAccessKey;
        curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, request.awsSignature->provider.c_str());
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, secret.c_str());
    }

    const CURLcode result = curl_easy_perform(handle);
    wipe(secret);
    if (sink.overflow)
        throw HttpError(HttpErrorCode::tooLarge, "The server's answer is larger than allowed (" +
                                                     std::to_string(request.maxResponseBytes) +
                                                     " bytes).");
    if (result != CURLE_OK)
        throw transportError(handle, result, errorText);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = contentType;
    return response;
}

namespace {

std::string fileNameOf(const std::string& url) {
    std::string path = url;
    for (const char end : {'?', '#'}) {
        if (const auto at = path.find(end); at != std::string::npos)
            path.resize(at);
    }
    const auto scheme = path.find("://");
    const auto pathStart = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string last =
        pathStart == std::string::npos ? std::string() : path.substr(path.rfind('/') + 1);
    int length = 0;
    char* decoded =
        curl_easy_unescape(nullptr, last.c_str(), static_cast<int>(last.size()), &length);
    std::string name = decoded ? std::string(decoded, static_cast<std::size_t>(length)) : "";
    curl_free(decoded);
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    return plain ? name : "download";
}

struct DownloadSink {
    const DownloadRequest* request = nullptr;
    CURL* handle = nullptr;
    DownloadResult* result = nullptr;
    bool decided = false;
    bool storing = false;
    bool overflow = false;
    int fd = -1;
    std::optional<HttpError> failure;

    // Reads what the final answer said, once its head is complete.
    void decide() {
        decided = true;
        DownloadResponse& response = result->response;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        char* text = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
            response.contentType = text;
        text = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text)
            response.effectiveUrl = text;
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0)
            response.expectedLength = static_cast<std::uint64_t>(length);
        response.suggestedFileName = fileNameOf(response.effectiveUrl);
        if (response.status < 200 || response.status > 299) {
            result->outcome = DownloadResult::Outcome::httpStatus;
            return;
        }
        const auto file = request->chooseFile ? request->chooseFile(response) : std::nullopt;
        if (!file) {
            result->outcome = DownloadResult::Outcome::stopped;
            return;
        }
        fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            failure =
                HttpError(HttpErrorCode::fileSystem,
                          std::string("The download could not be stored: ") + std::strerror(errno),
                          file->string());
            return;
        }
        result->file = *file;
        storing = true;
    }

    std::size_t write(const char* data, std::size_t bytes) {
        if (!decided)
            decide();
        if (!storing)
            return result->outcome == DownloadResult::Outcome::httpStatus && !failure ? bytes : 0;
        if (result->bytesStored + bytes > request->maxBytes) {
            overflow = true;
            return 0;
        }
        for (std::size_t done = 0; done < bytes;) {
            const ssize_t count = ::write(fd, data + done, bytes - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                failure = HttpError(HttpErrorCode::fileSystem,
                                    std::string("The download could not be stored: ") +
                                        std::strerror(errno),
                                    result->file.string());
                return 0;
            }
            done += static_cast<std::size_t>(count);
        }
        result->bytesStored += bytes;
        return bytes;
    }

    // Closes the file; removes it unless the body arrived whole.
    void finish(bool keep) {
        if (fd >= 0 && ::close(fd) != 0 && keep) {
            keep = false;
            failure = HttpError(HttpErrorCode::fileSystem, "The download could not be stored.",
                                result->file.string());
        }
        fd = -1;
        if (storing && !keep) {
            std::error_code ignored;
            std::filesystem::remove(result->file, ignored);
            result->file.clear();
        }
    }
};

std::size_t storeDownload(char* data, std::size_t size, std::size_t count, void* user) {
    return static_cast<DownloadSink*>(user)->write(data, size * count);
}

int downloadProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const auto* sink = static_cast<const DownloadSink*>(user);
    if (sink->request->cancel && sink->request->cancel->load())
        return 1;
    if (sink->storing && sink->request->progress)
        sink->request->progress(static_cast<std::uint64_t>(now),
                                static_cast<std::uint64_t>(total > 0 ? total : 0));
    return 0;
}

} // namespace

DownloadResult downloadToFile(const DownloadRequest& request) {
    char errorText[CURL_ERROR_SIZE] = {};
    const Handle curl = openHandle(request.url, request.maxRedirects, request.userAgent, errorText);
    CURL* handle = curl.get();

    DownloadResult result;
    DownloadSink sink;
    sink.request = &request;
    sink.handle = handle;
    sink.result = &result;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, storeDownload);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, downloadProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(request.connectTimeout.count()));
    // Archives are stored byte for byte as the server sent them.
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    const HeaderList headers = headerList(request.headers);
    if (headers)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK && !sink.decided)
        sink.decide(); // an empty body: the file is still made
    const bool whole = code == CURLE_OK && !sink.failure && !sink.overflow;
    sink.finish(whole && result.outcome == DownloadResult::Outcome::stored);
    if (sink.failure)
        throw *sink.failure;
    if (sink.overflow)
        throw HttpError(HttpErrorCode::tooLarge, "The download is larger than allowed (" +
                                                     std::to_string(request.maxBytes) + " bytes).");
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.outcome = DownloadResult::Outcome::cancelled;
        return result;
    }
    if (code == CURLE_WRITE_ERROR && result.outcome != DownloadResult::Outcome::stored)
        return result; // stopped on purpose
    if (code != CURLE_OK)
        throw transportError(handle, code, errorText);
    return result;
}

} // namespace cw::http
