// The error of the shared HTTP layer: what failed (no answer, an answer too large, a refused
// certificate, a local file), with libcurl's own text of a transport failure.
//
// A plain value; any thread.
#pragma once

#include "foundation/ov_error.h"

#include <string>

namespace cw::http {

inline constexpr const char* kHttpErrorDomain = "cw.http";

enum class HttpErrorCode {
    invalidArgument = 1, // a request that cannot be sent (method, file)
    transport,           // no answer, or the connection broke off before the answer was whole
    tooLarge,            // the answer is larger than the request allows
    untrustedCertificate,
    fileSystem,
};

class HttpError : public ov::OVError {
public:
    HttpError(HttpErrorCode code, std::string description, std::string subject = {});

    [[nodiscard]] HttpErrorCode httpCode() const { return m_httpCode; }
    // A transport failure in which no connection came about before the time ran out.
    [[nodiscard]] bool connectTimedOut() const { return m_connectTimedOut; }
    // libcurl's own text of a transport failure.
    [[nodiscard]] const std::string& transportText() const { return m_transportText; }

    HttpError& setTransport(std::string text, bool connectTimedOut);

private:
    HttpErrorCode m_httpCode;
    bool m_connectTimedOut = false;
    std::string m_transportText;
};

} // namespace cw::http
