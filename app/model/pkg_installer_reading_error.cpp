/*
 * Builds the errors raised while a project is read, passing domain, code, description and subject
 * up to ov::OVError. The public constructor sets only those; the static factories call it and then
 * add a failure reason, and for a bad document also the key path and problem that callers can
 * query on their own. The JSON syntax error is a separate type that keeps the position as numbers
 * as well as in its text.
 */
#include "app/model/pkg_installer_reading_error.h"

namespace cw {
namespace {

// The errors carry no message of their own; like any error without one they
// are described by their domain and code.
std::string descriptionOf(PkgInstallerReadingError::Code code) {
    // The number is the enumerator's position, so Code::corrupted gives a text ending in "error
    // 1.)"; reordering the enum changes both this text and the stored code.
    return "The operation couldn’t be completed. (" +
           std::string(PkgInstallerReadingError::kDomain) + " error " +
           std::to_string(static_cast<int>(code)) + ".)";
}

} // namespace

PkgInstallerReadingError::PkgInstallerReadingError(Code code, std::string subject)
    : ov::OVError(kDomain, static_cast<int>(code), descriptionOf(code), std::move(subject)),
      m_code(code) {}

PkgInstallerReadingError PkgInstallerReadingError::corrupted(std::string keyPath,
                                                             std::string problem) {
    PkgInstallerReadingError error(Code::corrupted);
    // Built before the moves below, which may leave both strings empty. The problem comes without
    // a full stop: "version" with "is missing" gives "version" in quotes followed by: is missing.
    error.setFailureReason(keyPath.empty() ? "The document " + problem + "."
                                           : "\"" + keyPath + "\" " + problem + ".");
    error.m_keyPath = std::move(keyPath);
    error.m_problem = std::move(problem);
    return error;
}

PkgInstallerReadingError PkgInstallerReadingError::unsupportedVersion(std::int64_t version) {
    PkgInstallerReadingError error(Code::unsupportedVersion);
    error.m_keyPath = "version";
    error.m_problem = "is " + std::to_string(version) + ", but only version 1 can be read";
    error.setFailureReason("\"version\" " + error.m_problem + ".");
    return error;
}

PkgInstallerReadingError PkgInstallerReadingError::unknownFileType(std::string subject,
                                                                   std::string reason) {
    PkgInstallerReadingError error(Code::unknownFileType, std::move(subject));
    error.setFailureReason(std::move(reason));
    return error;
}

PkgDocumentSyntaxError::PkgDocumentSyntaxError(std::string subject, std::size_t line,
                                               std::size_t column, const std::string& parserMessage)
    : ov::OVError("NSCocoaErrorDomain", 3840,
                  "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                  std::move(subject)),
      m_line(line), m_column(column) {
    setFailureReason("Invalid JSON at line " + std::to_string(line) + ", column " +
                     std::to_string(column) + ": " + parserMessage);
}

} // namespace cw
