/*
 * Loads libcurl at run time and fills a table of function pointers that the rest of the HTTP code
 * calls through. curlLibrary() makes a single attempt through loadOnce() and keeps its outcome,
 * whether table or error, for the life of the process. A failed load is therefore not retried:
 * each later call throws the same error.
 */
#include "platform/http/curl_library.h"

#include "foundation/runtime_library.h"
#include "platform/http/http_error.h"

#include <string>
#include <variant>

namespace cw::http {

namespace {

// The loader's reason goes in twice, inside the readable sentence and on its own as the transport
// text.
HttpError loadError(const char* soname, const std::string& what, const std::string& reason) {
    return HttpError(HttpErrorCode::transport,
                     "The HTTP client could not be started: " + std::string(soname) + " " + what +
                         " (" + reason + ").")
        .setTransport(reason, false);
}

// The outcome of the one attempt: the table, or the error every caller gets.
std::variant<CurlLibrary, HttpError> loadOnce() {
    // Returning the error as a value lets the static in curlLibrary() finish its initialisation.
    // An exception leaving it would make the next call load again.
    try {
        CurlLibrary library = loadCurlLibrary("libcurl.so.4");
        library.global_init(CURL_GLOBAL_DEFAULT);
        return library;
    } catch (const HttpError& error) {
        return error;
    }
}

} // namespace

CurlLibrary loadCurlLibrary(const char* soname) {
    // libcurl keeps global state, so the library stays open for as long as the process.
    ov::RuntimeLibrary library(soname);
    if (!library.isOpen())
        throw loadError(soname, "could not be loaded", library.failure());
    CurlLibrary table{};
// Pairs a table member with its exported name. The name must be a string literal, as it is joined
// to "has no ". The first missing function throws, so a returned table has no gaps.
#define CW_RESOLVE(member, name)                                                                   \
    if (!library.resolve(name, table.member))                                                      \
        throw loadError(soname, "has no " name, library.failure());
    CW_RESOLVE(global_init, "curl_global_init")
    CW_RESOLVE(easy_init, "curl_easy_init")
    CW_RESOLVE(easy_setopt, "curl_easy_setopt")
    CW_RESOLVE(easy_perform, "curl_easy_perform")
    CW_RESOLVE(easy_getinfo, "curl_easy_getinfo")
    CW_RESOLVE(easy_cleanup, "curl_easy_cleanup")
    CW_RESOLVE(easy_strerror, "curl_easy_strerror")
    CW_RESOLVE(easy_unescape, "curl_easy_unescape")
    CW_RESOLVE(slist_append, "curl_slist_append")
    CW_RESOLVE(slist_free_all, "curl_slist_free_all")
    CW_RESOLVE(free, "curl_free")
    CW_RESOLVE(url, "curl_url")
    CW_RESOLVE(url_cleanup, "curl_url_cleanup")
    CW_RESOLVE(url_set, "curl_url_set")
    CW_RESOLVE(url_get, "curl_url_get")
    CW_RESOLVE(strnequal, "curl_strnequal")
#undef CW_RESOLVE
    return table;
}

const CurlLibrary& curlLibrary() {
    // A function-local static: initialised once, the other threads waiting for it.
    static const std::variant<CurlLibrary, HttpError> loaded = loadOnce();
    // Throws a copy, leaving the stored error intact for later callers.
    if (const auto* error = std::get_if<HttpError>(&loaded))
        throw *error;
    return std::get<CurlLibrary>(loaded);
}

} // namespace cw::http
