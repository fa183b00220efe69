// The one error type of the notary client: what failed, with the HTTP status and the service's own
// title and detail when the service refused a request.
//
// A plain value, thrown by every function of platform/notary. Texts never hold a token, a key or
// any other secret; texts taken from a service response are cut short and stripped of control
// characters before they are stored.
#pragma once

#include "foundation/ov_error.h"

#include <string>
#include <string_view>

namespace cw::notary {

inline constexpr const char* kNotaryErrorDomain = "cw.notary";

enum class NotaryErrorCode {
    invalidArgument = 1, // a caller's input that cannot be used (an id, a timeout, a file)
    invalidKey,          // the API key file is not a P-256 private key
    transport,           // the service could not be reached, or the connection failed
    httpStatus,          // the service answered with an error status
    invalidResponse,     // the answer is too large, not JSON, or lacks what it must hold
    timeout,             // waiting for a result took longer than allowed
    fileSystem,          // reading or writing a local file failed
    connectTimeout,      // no connection to the service came about in the time allowed
};

class NotaryError : public ov::OVError {
public:
    NotaryError(NotaryErrorCode code, std::string description, std::string subject = {});

    [[nodiscard]] NotaryErrorCode notaryCode() const { return m_notaryCode; }
    // The HTTP status of an httpStatus error; 0 otherwise.
    [[nodiscard]] long httpStatus() const { return m_httpStatus; }

    // "HTTP status code: <status>. <title>. <detail>", leaving out empty parts.
    static NotaryError httpFailure(long status, std::string_view title, std::string_view detail);

private:
    NotaryErrorCode m_notaryCode;
    long m_httpStatus = 0;
};

// Service text made safe to show: control characters become spaces, runs of white space shrink to
// one, and the result stops after `limit` bytes (on a UTF-8 character boundary) with "…".
[[nodiscard]] std::string printableServiceText(std::string_view text, std::size_t limit = 300);

} // namespace cw::notary
