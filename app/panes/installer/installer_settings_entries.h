// What the installer settings pane reads from its requirement fields: a system version and a
// memory size in gigabytes. Blank text removes the requirement; text that is not a version
// ("13,2", "10.x") or not a whole number of gigabytes ("8 GB") is unreadable, so the pane can
// say so instead of storing what such text would read as.
//
// Pure functions; any thread; nothing throws.
#pragma once

#include "foundation/operating_system_version.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace cw {

struct VersionEntry {
    bool readable = true;
    // None for blank text (no requirement) and for unreadable text.
    std::optional<ov::OperatingSystemVersion> version;

    friend bool operator==(const VersionEntry&, const VersionEntry&) = default;
};

// "10.15" reads as 10.15.0 and "12" as 12.0.0; white space around the text is ignored.
[[nodiscard]] VersionEntry readVersionEntry(std::string_view text);

struct MemoryEntry {
    bool readable = true;
    // 0 (no requirement) for blank text and for unreadable text.
    std::int64_t gigabytes = 0;

    friend bool operator==(const MemoryEntry&, const MemoryEntry&) = default;
};

// Decimal digits, with white space around them ignored; a negative number asks for no memory
// and reads as 0. A number too large to hold is unreadable.
[[nodiscard]] MemoryEntry readMemoryEntry(std::string_view text);

} // namespace cw
