/*
 * Keeps the text of what() ready in advance: m_what is rebuilt from the subject and description
 * whenever either is set, so what() only hands out a pointer and can be noexcept. The setters of
 * the other fields leave m_what alone, as it holds nothing of theirs.
 */
#include "foundation/ov_error.h"

#include <utility>

namespace ov {

OVError::OVError(std::string domain, int code, std::string description)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)) {
    updateWhat();
}

OVError::OVError(std::string domain, int code, std::string description, std::string subject)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)),
      m_subject(std::move(subject)) {
    updateWhat();
}

OVError& OVError::setDomain(std::string domain) {
    m_domain = std::move(domain);
    return *this;
}

OVError& OVError::setCode(int code) {
    m_code = code;
    return *this;
}

OVError& OVError::setDescription(std::string description) {
    m_description = std::move(description);
    updateWhat();
    return *this;
}

OVError& OVError::setFailureReason(std::string reason) {
    m_failureReason = std::move(reason);
    return *this;
}

OVError& OVError::setRecoverySuggestion(std::string suggestion) {
    m_recoverySuggestion = std::move(suggestion);
    return *this;
}

OVError& OVError::setSubject(std::string subject) {
    m_subject = std::move(subject);
    updateWhat();
    return *this;
}

OVError& OVError::addUnderlyingError(OVError error) {
    m_underlying.push_back(std::move(error));
    return *this;
}

const char* OVError::what() const noexcept {
    return m_what.c_str();
}

// Subject "a.plist" and description "cannot read" give "'a.plist': cannot read". Any new code that
// changes either field must call this, or what() keeps the old text.
void OVError::updateWhat() {
    m_what = m_subject.empty() ? m_description : "'" + m_subject + "': " + m_description;
}

} // namespace ov
