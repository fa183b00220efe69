// Operating-system versions: three integers, compared field by field, with a text form
// ("13.2.0") that the project file and the packaging tools use.
//
// A plain value; any thread. Nothing here fails: reading text gives no version only for blank
// text, and malformed parts count 0.
//
// The running system's version (OSVersion()) is the macOS version the built installers are meant
// for, since Cratewright runs on Linux: the environment variable CRATEWRIGHT_OS_VERSION when it
// holds a version, else kDefaultOSVersion. It is read anew at every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;

    OperatingSystemVersion() = default;
    OperatingSystemVersion(std::int64_t major, std::int64_t minor, std::int64_t patch)
        : majorVersion(major), minorVersion(minor), patchVersion(patch) {}

    // Comparisons against a version given as numbers. Without a patch, both patches count 0, so
    // only major and minor are compared. Fields compare as full integers, in order.
    [[nodiscard]] bool is(std::int64_t major, std::int64_t minor,
                          std::optional<std::int64_t> patch = std::nullopt) const;
    [[nodiscard]] bool isAtLeast(std::int64_t major, std::int64_t minor,
                                 std::optional<std::int64_t> patch = std::nullopt) const;
    [[nodiscard]] bool isAfter(std::int64_t major, std::int64_t minor,
                               std::optional<std::int64_t> patch = std::nullopt) const;
    [[nodiscard]] bool isBefore(std::int64_t major, std::int64_t minor,
                                std::optional<std::int64_t> patch = std::nullopt) const;
    // Whether all three fields are equal.
    [[nodiscard]] bool isEqual(const OperatingSystemVersion& other) const { return *this == other; }

    // White space and line breaks around the text are ignored; blank text gives no version. The
    // text splits at every "."; each part is a decimal integer with an optional sign, and an
    // empty, malformed or out-of-range part counts 0. Parts after the third are ignored.
    [[nodiscard]] static std::optional<OperatingSystemVersion> fromString(std::string_view text);
    // The strict form a version is written in: one to three "."-separated runs of one to 18
    // decimal digits and nothing else ("10.15", "13.0.1"), so every number fits; missing parts
    // count 0. No white space is skipped.
    [[nodiscard]] static std::optional<OperatingSystemVersion>
    fromDottedDecimal(std::string_view text);
    // Always three numbers joined by "." ("13.0.0").
    [[nodiscard]] std::string string() const;

    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// Whether `text` is a version as the packages write one: the strict form of fromDottedDecimal(),
// white space and line breaks around it aside ("13", " 13.2\n", "13.2.1"). fromString() reads
// any other text too, counting what it cannot read as 0; this tells the two apart.
[[nodiscard]] bool isVersionText(std::string_view text);

inline const OperatingSystemVersion kDefaultOSVersion{14, 0, 0};

// The running system's version; see the file comment.
[[nodiscard]] OperatingSystemVersion OSVersion();

} // namespace ov
