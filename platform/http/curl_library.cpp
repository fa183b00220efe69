#include "platform/http/curl_library.h"

#include "platform/http/http_error.h"

#include <dlfcn.h>
#include <string>
#include <variant>

namespace cw::http {

namespace {

std::string loaderReason() {
    const char* reason = ::dlerror();
    return reason ? reason : "no reason given";
}

HttpError loadError(const char* soname, const std::string& what, const std::string& reason) {
    return HttpError(HttpErrorCode::transport,
                     "The HTTP client could not be started: " + std::string(soname) + " " + what +
                         " (" + reason + ").")
        .setTransport(reason, false);
}

template <typename Function>
void resolve(void* library, const char* soname, const char* name, Function& function) {
    ::dlerror();
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        throw loadError(soname, std::string("has no ") + name, loaderReason());
    function = reinterpret_cast<Function>(symbol);
}

void resolveAll(void* handle, const char* soname, CurlLibrary& library) {
    resolve(handle, soname, "curl_global_init", library.global_init);
    resolve(handle, soname, "curl_easy_init", library.easy_init);
    resolve(handle, soname, "curl_easy_setopt", library.easy_setopt);
    resolve(handle, soname, "curl_easy_perform", library.easy_perform);
    resolve(handle, soname, "curl_easy_getinfo", library.easy_getinfo);
    resolve(handle, soname, "curl_easy_cleanup", library.easy_cleanup);
    resolve(handle, soname, "curl_easy_strerror", library.easy_strerror);
    resolve(handle, soname, "curl_easy_unescape", library.easy_unescape);
    resolve(handle, soname, "curl_slist_append", library.slist_append);
    resolve(handle, soname, "curl_slist_free_all", library.slist_free_all);
    resolve(handle, soname, "curl_free", library.free);
    resolve(handle, soname, "curl_url", library.url);
    resolve(handle, soname, "curl_url_cleanup", library.url_cleanup);
    resolve(handle, soname, "curl_url_set", library.url_set);
    resolve(handle, soname, "curl_url_get", library.url_get);
    resolve(handle, soname, "curl_strnequal", library.strnequal);
}

// The outcome of the one attempt: the table, or the error every caller gets.
std::variant<CurlLibrary, HttpError> loadOnce() {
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
    // Local, so that libcurl's symbols stay out of the global namespace. Never closed once
    // resolved: libcurl keeps global state, and the table lives as long as the process.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw loadError(soname, "could not be loaded", loaderReason());
    CurlLibrary library{};
    try {
        resolveAll(handle, soname, library);
    } catch (...) {
        ::dlclose(handle);
        throw;
    }
    return library;
}

const CurlLibrary& curlLibrary() {
    // A function-local static: initialised once, the other threads waiting for it.
    static const std::variant<CurlLibrary, HttpError> loaded = loadOnce();
    if (const auto* error = std::get_if<HttpError>(&loaded))
        throw *error;
    return std::get<CurlLibrary>(loaded);
}

} // namespace cw::http
