#include "platform/http/curl_easy.h"

#include "platform/http/curl_library.h"

#include <string_view>

namespace cw::http {

namespace {

// Redirects only when asked for, and never from https down to plain http.
void applyRedirectPolicy(const CurlLibrary& curl, CURL* handle, const std::string& url,
                         int maxRedirects) {
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
    curl.easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(maxRedirects));
    const bool secure = url.size() >= 8 && curl.strnequal(url.c_str(), "https://", 8);
    curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

// Strips control characters from the server's or libcurl's text before it reaches an error.
std::string printable(std::string_view text) {
    std::string clean;
    for (unsigned char c : text.substr(0, 300))
        clean += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
    return clean;
}

} // namespace

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A handle for one exchange with what every exchange shares: the address, the redirect policy,
// the error text and giving up when nothing moves for two minutes.
Handle openHandle(const std::string& url, int maxRedirects, const std::string& userAgent,
                  char* errorText) {
    const CurlLibrary& library = curlLibrary();
    Handle curl(library.easy_init(), library.easy_cleanup);
    if (!curl)
        throw HttpError(HttpErrorCode::transport, "The HTTP client could not be started.");
    CURL* handle = curl.get();
    library.easy_setopt(handle, CURLOPT_URL, url.c_str());
    applyRedirectPolicy(library, handle, url, maxRedirects);
    library.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    library.easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    library.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    library.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 120L);
    library.easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    return curl;
}

// Headers for libcurl; the list lives as long as the returned owner.
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList headerList(const std::vector<std::string>& lines) {
    const CurlLibrary& curl = curlLibrary();
    HeaderList headers(nullptr, curl.slist_free_all);
    for (const std::string& header : lines) {
        curl_slist* appended = curl.slist_append(headers.get(), header.c_str());
        if (!appended)
            throw HttpError(HttpErrorCode::transport, "The HTTP client ran out of memory.");
        headers.release();
        headers.reset(appended);
    }
    return headers;
}

HttpError transportError(CURL* handle, CURLcode result, const char* errorText) {
    const CurlLibrary& curl = curlLibrary();
    curl_off_t connectTime = 0;
    curl.easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
    const std::string text = printable(errorText[0] ? errorText : curl.easy_strerror(result));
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

} // namespace cw::http
