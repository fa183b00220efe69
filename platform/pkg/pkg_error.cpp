#include "platform/pkg/pkg_error.h"

#include <cstring>

namespace cw::pkg {

namespace {

std::string composeMessage(const std::string& description, const std::string& subject) {
    return subject.empty() ? description : "'" + subject + "': " + description;
}

} // namespace

PkgError::PkgError(PkgErrorCode code, std::string description, std::string subject)
    : std::runtime_error(composeMessage(description, subject)), m_code(code),
      m_description(std::move(description)), m_subject(std::move(subject)) {}

PkgError PkgError::withSubject(std::string subject) const {
    return PkgError(m_code, m_description, std::move(subject));
}

void throwSystemError(int errorNumber, const std::string& what, const std::string& subject) {
    throw PkgError(PkgErrorCode::ioFailure, what + ": " + std::strerror(errorNumber), subject);
}

} // namespace cw::pkg
