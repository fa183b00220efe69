/*
 * Runs one blocking libcurl exchange per call and gathers the answer in memory. performHttpRequest
 * gets a configured handle, points libcurl's callbacks at its own locals and at the caller's
 * request, runs the transfer and then sorts out how it ended. libcurl keeps bare pointers to the
 * sink, header list, body and open file, so these have to stay alive until easy_perform returns.
 * The checks after the transfer depend on their order, since an answer over the limit also looks
 * like a failed transfer.
 */
#include "platform/http/http_client.h"

#include "platform/http/curl_easy.h"
#include "platform/http/curl_library.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace cw::http {

namespace {

// Shared by collect and performHttpRequest; the body is borrowed. The flag is needed because
// libcurl reports only a failed write, whatever made the callback give up.
struct ResponseSink {
    std::string* body;
    std::size_t limit;
    bool overflow = false;
};

// Returning fewer bytes than were offered makes libcurl abort the transfer. A piece that would
// pass the limit is refused whole: with a limit of 1048576 and 1048000 bytes held, a piece of 1000
// is not stored, while one of 576 just fits.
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

// libcurl also calls this while the upload size is still 0, so those calls are dropped and an
// empty file brings no report. A result other than 0 would abort the transfer.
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
    // Volatile, because the compiler could otherwise drop writes to a string that nobody reads
    // afterwards.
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
    // Zeroed so that it reads as empty text if nothing is written to it, and declared before the
    // handle so that it outlives it.
    char errorText[CURL_ERROR_SIZE] = {};
    const Handle curl = openHandle(request.url, request.maxRedirects, request.userAgent, errorText);
    CURL* handle = curl.get();
    const CurlLibrary& library = curlLibrary();

    HttpResponse response;
    ResponseSink sink{&response.body, request.maxResponseBytes};
    library.easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    library.easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    // At least 1, because libcurl takes 0 as a request for its own default timeout.
    library.easy_setopt(
        handle, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::max<std::int64_t>(1, request.connectTimeout.count())));
    if (request.timeout.count() > 0)
        library.easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));

    // libcurl does not copy the list, so it is held here until the function ends.
    const HeaderList headers = headerList(request.headers);
    if (headers)
        library.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    // Declared outside the branch so that the file stays open during the transfer and is closed on
    // every way out, exceptions included.
    std::unique_ptr<std::FILE, FileCloser> upload;
    if (request.method == "POST") {
        library.easy_setopt(handle, CURLOPT_POST, 1L);
        // libcurl reads the body in place; the explicit size lets it contain zero bytes.
        library.easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        library.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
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
        library.easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        library.easy_setopt(handle, CURLOPT_READDATA, upload.get());
        library.easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        library.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
        library.easy_setopt(handle, CURLOPT_XFERINFODATA, &request);
        library.easy_setopt(handle, CURLOPT_NOPROGRESS, request.uploadProgress ? 0L : 1L);
    } else if (request.method != "GET") {
        // A PUT without an uploadFile ends here too, before anything is sent.
        throw HttpError(HttpErrorCode::invalidArgument,
                        "Unsupported HTTP request: " + request.method);
    }

    std::string user;
    std::string secret;
    if (request.awsSignature) {
        user = request.awsSignature->accessKeyId;
        secret = request.awsSignature->secretAccessKey;
        // With this option libcurl signs with the user name and password as key id and secret.
        library.easy_setopt(handle, CURLOPT_AWS_SIGV4, request.awsSignature->provider.c_str());
        library.easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
        library.easy_setopt(handle, CURLOPT_PASSWORD, secret.c_str());
    }

    const CURLcode result = library.easy_perform(handle);
    // Wiped before the checks below, as each of them may throw.
    wipe(secret);
    // Tested first: the refused write also makes the result an error, which would otherwise be
    // reported as a transport failure.
    if (sink.overflow)
        throw HttpError(HttpErrorCode::tooLarge, "The server's answer is larger than allowed (" +
                                                     std::to_string(request.maxResponseBytes) +
                                                     " bytes).");
    if (result != CURLE_OK)
        throw transportError(handle, result, errorText);
    library.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    // The text belongs to the handle and is null when the server sent no type, so it is copied
    // while the handle is open.
    char* contentType = nullptr;
    if (library.easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType)
        response.contentType = contentType;
    return response;
}

} // namespace cw::http
