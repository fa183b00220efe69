// The one error type of the system: a domain, a code, texts for the user and the file, entry or
// command concerned, with the errors that caused it.
//
// A plain value: any thread may make, copy and throw one. Errors of particular areas derive from it
// and keep its fields, so one catch clause reports every failure of the system.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace ov {

// The domains of errors that more than one area reports. A failure of a system call is a
// kPOSIXErrorDomain error whose code is the errno value.
inline constexpr char kCocoaErrorDomain[] = "NSCocoaErrorDomain";
inline constexpr char kPOSIXErrorDomain[] = "NSPOSIXErrorDomain";

class OVError : public std::exception {
public:
    OVError() = default;
    OVError(std::string domain, int code, std::string description);
    OVError(std::string domain, int code, std::string description, std::string subject);

    [[nodiscard]] const std::string& domain() const { return m_domain; }
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const std::string& description() const { return m_description; }
    [[nodiscard]] const std::string& failureReason() const { return m_failureReason; }
    [[nodiscard]] const std::string& recoverySuggestion() const { return m_recoverySuggestion; }
    [[nodiscard]] const std::vector<OVError>& underlyingErrors() const { return m_underlying; }
    // The file, entry or command concerned; empty when the error concerns none.
    [[nodiscard]] const std::string& subject() const { return m_subject; }

    // Setters return the error so that it can be completed in the throw expression.
    OVError& setDomain(std::string domain);
    OVError& setCode(int code);
    OVError& setDescription(std::string description);
    OVError& setFailureReason(std::string reason);
    OVError& setRecoverySuggestion(std::string suggestion);
    OVError& setSubject(std::string subject);
    OVError& addUnderlyingError(OVError error);

    // The description, prefixed with "'subject': " when a subject is set.
    [[nodiscard]] const char* what() const noexcept override;

private:
    void updateWhat();

    std::string m_domain;
    int m_code = 0;
    std::string m_description;
    std::string m_failureReason;
    std::string m_recoverySuggestion;
    std::string m_subject;
    std::vector<OVError> m_underlying;
    std::string m_what;
};

} // namespace ov
