// The shared HTTP layer as the notary client uses it: the same requests and answers, with every
// failure reported as a NotaryError.
//
// Blocks; any thread. Throws NotaryError (connectTimeout, transport, invalidResponse, fileSystem or
// invalidArgument) where the shared layer throws its HttpError.
#pragma once

#include "platform/http/http_client.h"

namespace cw::notary {

using http::AwsSignature;
using http::HttpResponse;

// Its own type, so that calls in the notary client pick the translating function below.
struct HttpRequest : http::HttpRequest {
    HttpRequest() { userAgent = "Cratewright-notarytool/1.0"; }
};

HttpResponse performHttpRequest(const HttpRequest& request);

} // namespace cw::notary
