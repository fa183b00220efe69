// The errors of reading a project: a name without the project extension or
// nothing at the path, a document whose structure is not what the format says,
// or a format version this system does not know.
//
// A plain value; any thread may make, copy and throw one.
#pragma once

#include "foundation/ov_error.h"

#include <string>

namespace cw {

class PkgInstallerReadingError : public ov::OVError {
public:
    enum class Code { unknownFileType, corrupted, unsupportedVersion };

    static constexpr const char* kDomain = "Cratewright.PkgInstallerReadingError";

    explicit PkgInstallerReadingError(Code code, std::string subject = {});

    [[nodiscard]] Code readingCode() const { return m_code; }

private:
    Code m_code;
};

} // namespace cw
