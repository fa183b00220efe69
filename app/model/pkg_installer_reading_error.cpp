#include "app/model/pkg_installer_reading_error.h"

namespace cw {
namespace {

// The errors carry no message of their own; like any error without one they
// are described by their domain and code.
std::string descriptionOf(PkgInstallerReadingError::Code code) {
    return "The operation couldn’t be completed. (" +
           std::string(PkgInstallerReadingError::kDomain) + " error " +
           std::to_string(static_cast<int>(code)) + ".)";
}

} // namespace

PkgInstallerReadingError::PkgInstallerReadingError(Code code, std::string subject)
    : ov::OVError(kDomain, static_cast<int>(code), descriptionOf(code), std::move(subject)),
      m_code(code) {}

} // namespace cw
