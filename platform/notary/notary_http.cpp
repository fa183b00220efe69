/*
 * Sends a request through the shared HTTP layer and rethrows its HttpError as a NotaryError, so
 * that callers here have one error type to handle.
 */
#include "platform/notary/notary_http.h"

#include "platform/notary/notary_error.h"

namespace cw::notary {

HttpResponse performHttpRequest(const HttpRequest& request) {
    try {
        // The http:: prefix matters: without it this function would call itself.
        return http::performHttpRequest(request);
    } catch (const http::HttpError& error) {
        switch (error.httpCode()) {
        case http::HttpErrorCode::tooLarge:
            throw NotaryError(NotaryErrorCode::invalidResponse, error.description());
        case http::HttpErrorCode::fileSystem:
            throw NotaryError(NotaryErrorCode::fileSystem, error.description(), error.subject());
        case http::HttpErrorCode::invalidArgument:
            throw NotaryError(NotaryErrorCode::invalidArgument, error.description());
        // Both cases go on below the switch, so a rejected certificate is reported as transport,
        // or as connectTimeout when the error says that connecting timed out.
        case http::HttpErrorCode::transport:
        case http::HttpErrorCode::untrustedCertificate:
            break;
        }
        const std::string& text = error.transportText();
        if (error.connectTimedOut())
            throw NotaryError(NotaryErrorCode::connectTimeout,
                              "The service could not be reached in time: " +
                                  printableServiceText(text));
        throw NotaryError(NotaryErrorCode::transport,
                          "The service could not be reached: " + printableServiceText(text));
    }
}

} // namespace cw::notary
