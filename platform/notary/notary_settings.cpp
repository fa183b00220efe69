/*
 * Fills a settings value from the environment and answers questions about its addresses.
 * fromEnvironment starts from the defaults and replaces a field only when its variable passes the
 * check, so a bad value leaves that default in place. isLoopbackUrl leaves the parsing to libcurl
 * and then judges the scheme and the host.
 */
#include "platform/notary/notary_settings.h"

#include "platform/http/curl_library.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace cw::notary {

namespace {

const char* environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    return value && *value ? value : nullptr;
}

// A number of seconds (fractions allowed) within the bounds, in milliseconds.
std::optional<std::chrono::milliseconds> secondsValue(const char* name, double minimum,
                                                      double maximum) {
    const char* value = environmentValue(name);
    if (!value)
        return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(value, &end);
    // strtod stops at the first character it cannot use, so "5s" and "abc" fail the end test; it
    // also accepts "inf" and "nan", which isfinite turns away.
    if (!end || *end != '\0' || !std::isfinite(seconds) || seconds < minimum || seconds > maximum)
        return std::nullopt;
    // "2.5" becomes 2500 ms.
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

bool isHttpUrl(std::string_view url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

} // namespace

NotarySettings NotarySettings::fromEnvironment() {
    NotarySettings settings;
    if (const char* value = environmentValue("CRATEWRIGHT_NOTARY_URL"); value && isHttpUrl(value))
        settings.notaryBaseUrl = value;
    if (const char* value = environmentValue("CRATEWRIGHT_NOTARY_S3_ENDPOINT");
        value && isHttpUrl(value))
        settings.s3Endpoint = value;
    if (const char* value = environmentValue("CRATEWRIGHT_TICKET_LOOKUP_URL");
        value && isHttpUrl(value))
        settings.ticketLookupUrl = value;
    if (const auto interval = secondsValue("CRATEWRIGHT_NOTARY_POLL_INTERVAL", 0, 3600))
        settings.pollInterval = *interval;
    // The lower bound of 0.001 s rounds to 1 ms, so a timeout from the environment cannot become
    // zero; the poll interval may.
    if (const auto timeout = secondsValue("CRATEWRIGHT_NOTARY_CONNECT_TIMEOUT", 0.001, 300))
        settings.connectTimeout = *timeout;
    return settings;
}

std::string NotarySettings::submissionsUrl() const {
    std::string url = notaryBaseUrl;
    // The base address may come with or without its final slash.
    if (url.empty() || url.back() != '/')
        url += '/';
    return url + "submissions";
}

bool NotarySettings::isLoopbackTestService() const {
    // isLoopbackUrl can return before it sets the flag, so the flag starts as true, which yields
    // false here.
    bool https = true;
    return isLoopbackUrl(notaryBaseUrl, &https) && !https;
}

bool isLoopbackUrl(std::string_view url, bool* isHttps) {
    const http::CurlLibrary& curl = http::curlLibrary();
    std::unique_ptr<CURLU, decltype(curl.url_cleanup)> handle(curl.url(), curl.url_cleanup);
    if (!handle ||
        curl.url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl.url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    // Copied so that libcurl's string can be freed before the next return.
    const std::string schemeText = scheme;
    curl.free(scheme);
    if (schemeText != "http" && schemeText != "https")
        return false;
    if (curl.url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return false;
    const std::string hostText = host;
    curl.free(host);
    if (isHttps)
        *isHttps = schemeText == "https";
    // libcurl hands out an IPv6 host with its brackets.
    if (hostText == "localhost" || hostText == "[::1]")
        return true;
    // 127.x.y.z, written out in full (curl normalises short and numeric forms to dotted quads).
    if (!hostText.starts_with("127."))
        return false;
    int dots = 0;
    for (char c : hostText) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

} // namespace cw::notary
