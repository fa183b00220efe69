// The error of the identity store and of signing: a message that names the file or identity
// concerned and never contains a password.
#pragma once

#include <stdexcept>
#include <string>

namespace cw::tools {

class IdentityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace cw::tools
