// The OS version values of the installer's options and their text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cw {

// TODO(6): replace by the foundation's OS version type once it lands.
struct OSVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;
    friend bool operator==(const OSVersion&, const OSVersion&) = default;
};

[[nodiscard]] std::string osVersionString(const OSVersion& version);
[[nodiscard]] std::optional<OSVersion> osVersionFromString(std::string_view text);

} // namespace cw
