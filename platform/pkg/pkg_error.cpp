/*
 * Builds PkgError values, keeping the code both as the base's number and as the enumeration, and
 * turns errno values into them.
 */
#include "platform/pkg/pkg_error.h"

#include <cstring>

namespace cw::pkg {

PkgError::PkgError(PkgErrorCode code, std::string description, std::string subject)
    : ov::OVError(kPkgErrorDomain, static_cast<int>(code), std::move(description),
                  std::move(subject)),
      m_code(code) {}

// Uses description(), not what(), so the old subject is not repeated.
PkgError PkgError::withSubject(std::string subject) const {
    return PkgError(m_code, description(), std::move(subject));
}

void throwSystemError(int errorNumber, const std::string& what, const std::string& subject) {
    throw PkgError(PkgErrorCode::ioFailure, what + ": " + std::strerror(errorNumber), subject);
}

} // namespace cw::pkg
