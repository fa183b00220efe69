// Sets (or unsets) an environment variable for the life of the object, then restores it.
//
// Test support only; main thread, while no other thread reads the environment.
#pragma once

#include <optional>
#include <string>

namespace cw::testing {

class ScopedEnvironment {
public:
    // No value unsets the variable.
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace cw::testing
