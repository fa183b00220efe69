// libcurl, loaded the first time something goes on the network rather than when the program
// starts: libcurl brings some twenty libraries of its own (TLS, SSH, LDAP, Kerberos, IDN), and
// loading them costs the desktop application's start-up time that most sessions never repay.
// Types and constants still come from <curl/curl.h>; the calls go through the table.
//
// Any thread. The table is resolved once and lives as long as the process.
#pragma once

#include <curl/curl.h>

namespace cw::http {

// The libcurl functions this program calls, resolved from the loaded library.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_unescape) easy_unescape;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_free) free;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_strnequal) strnequal;
};

// libcurl.so.4, loaded and globally initialised on the first call; later calls return the same
// table. Throws HttpError (transport) naming the library and the loader's reason when it cannot
// be loaded or lacks a function, on this and every later call.
const CurlLibrary& curlLibrary();

// Loads `soname` and resolves the table without initialising the library; throws as
// curlLibrary() does. curlLibrary() is this for libcurl.so.4, done once.
CurlLibrary loadCurlLibrary(const char* soname);

} // namespace cw::http
