// The error of the identity store and of signing: a message that names the file or identity
// concerned and never contains a password. An ov::OVError of the identity domain, so one catch
// clause of the system's error reports it too; what() is the message.
#pragma once

#include "foundation/ov_error.h"

#include <string>

namespace cw::tools {

inline constexpr const char* kIdentityErrorDomain = "cw.identity";

class IdentityError : public ov::OVError {
public:
    explicit IdentityError(const std::string& message)
        : ov::OVError(kIdentityErrorDomain, 0, message) {}
};

} // namespace cw::tools
