/*
 * Parses the two requirement fields; a default-constructed entry, readable and without a
 * requirement, is the result for blank text.
 */
#include "app/panes/installer/installer_settings_entries.h"

#include "app/model/text_helpers.h"

#include <charconv>

namespace cw {

VersionEntry readVersionEntry(std::string_view text) {
    if (isBlank(text))
        return {};
    if (!ov::isVersionText(text))
        return {.readable = false, .version = std::nullopt};
    return {.readable = true, .version = ov::OperatingSystemVersion::fromString(text)};
}

MemoryEntry readMemoryEntry(std::string_view text) {
    const std::string number = trimmed(text);
    if (number.empty())
        return {};
    std::int64_t value = 0;
    const char* end = number.data() + number.size();
    // Parsing stops at the first character that is not part of the number, so "8 GB" ends before
    // `end` and is refused, while "-4" parses whole and becomes 0 below.
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (error != std::errc() || stop != end)
        return {.readable = false, .gigabytes = 0};
    return {.readable = true, .gigabytes = value < 0 ? 0 : value};
}

} // namespace cw
