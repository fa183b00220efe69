// The one error type of the flat-package formats: what went wrong, and the archive, entry or file
// it concerns.
//
// Every function of platform/pkg that can fail throws PkgError, an ov::OVError of the pkg domain
// (so one catch clause of the system's error reports it too); nothing here prints or exits.
#pragma once

#include "foundation/ov_error.h"

#include <string>

namespace cw::pkg {

// The domain of a PkgError carried as an ov::OVError; the code is the PkgErrorCode.
inline constexpr const char* kPkgErrorDomain = "cw.pkg";

enum class PkgErrorCode {
    corruptArchive,  // bad magic or header, TOC that does not parse, checksum mismatch, truncation
    unsupported,     // a valid archive using something we do not read (an unknown encoding)
    unsafeEntry,     // an entry name that would leave the destination (absolute, "..", symlink)
    alreadyExists,   // extraction would replace something that is already there
    tooLarge,        // a size beyond what the format or our bounds allow
    invalidArgument, // a caller's request that cannot be honoured (bad entry name, misuse)
    ioFailure,       // the file system refused (open, read, write, rename)
};

class PkgError : public ov::OVError {
public:
    // `what()` reads "'subject': description" when a subject is set, else the description.
    PkgError(PkgErrorCode code, std::string description, std::string subject = {});

    // The code as the enumeration (OVError::code() gives the same as a number).
    [[nodiscard]] PkgErrorCode code() const { return m_code; }

    // The same error about another subject, or with the subject prefixed ("archive.pkg: Bom").
    [[nodiscard]] PkgError withSubject(std::string subject) const;

private:
    PkgErrorCode m_code;
};

// Throws ioFailure with strerror(errorNumber) appended to `what`.
[[noreturn]] void throwSystemError(int errorNumber, const std::string& what,
                                   const std::string& subject);

} // namespace cw::pkg
