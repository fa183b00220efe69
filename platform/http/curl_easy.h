// What every libcurl exchange of this room shares: one global initialisation, a handle with the
// address, redirect policy, error text and stall limit set, request headers, and turning libcurl's
// failures into HttpError. Internal to platform/http.
//
// Any thread; each handle belongs to one exchange. openHandle() and headerList() throw HttpError
// when libcurl cannot be loaded, cannot start or runs out of memory.
#pragma once

#include "platform/http/http_client.h"

#include <curl/curl.h>
#include <memory>
#include <string>
#include <vector>

namespace cw::http {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// `errorText` (CURL_ERROR_SIZE bytes) must outlive the handle's use.
Handle openHandle(const std::string& url, int maxRedirects, const std::string& userAgent,
                  char* errorText);
// Headers for libcurl; the list lives as long as the returned owner.
HeaderList headerList(const std::vector<std::string>& lines);
HttpError transportError(CURL* handle, CURLcode result, const char* errorText);

} // namespace cw::http
