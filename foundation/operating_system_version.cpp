/*
 * Parses, compares and prints three-part version numbers. The two parsers differ in strictness:
 * fromString() reads unusable parts as 0, while fromDottedDecimal() rejects text that is not one
 * to three dotted groups of digits. The four comparison methods share compare(), and
 * isVersionText() trims before using the strict parser. OSVersion() reads an environment variable
 * through the lenient parser, or else uses the default.
 */
#include "foundation/operating_system_version.h"

#include <charconv>
#include <compare>
#include <cstdlib>
#include <tuple>

namespace ov {

namespace {

std::strong_ordering compare(const OperatingSystemVersion& version, std::int64_t major,
                             std::int64_t minor, std::optional<std::int64_t> patch) {
    const std::int64_t ownPatch = patch ? version.patchVersion : 0;
    return std::tie(version.majorVersion, version.minorVersion, ownPatch) <=>
           std::make_tuple(major, minor, patch.value_or(0));
}

// Space, tab, line feed, vertical tab, form feed, carriage return, next line and the Unicode
// spaces and separators, as UTF-8.
constexpr std::string_view kWhiteSpace[] = {
    " ",
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    "\xC2\x85",
    "\xC2\xA0",
    "\xE1\x9A\x80",
    "\xE2\x80\x80",
    "\xE2\x80\x81",
    "\xE2\x80\x82",
    "\xE2\x80\x83",
    "\xE2\x80\x84",
    "\xE2\x80\x85",
    "\xE2\x80\x86",
    "\xE2\x80\x87",
    "\xE2\x80\x88",
    "\xE2\x80\x89",
    "\xE2\x80\x8A",
    "\xE2\x80\xA8",
    "\xE2\x80\xA9",
    "\xE2\x80\xAF",
    "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::string_view trimWhiteSpace(std::string_view text) {
    // Each pass tries the table once in order, so mixed spaces may need several: for a tab, a
    // space and "1", the first pass removes the tab, the second the space, and the third finds
    // nothing and ends the loop.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (auto space : kWhiteSpace) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

// Eighteen decimal digits always fit the version's 64-bit numbers.
constexpr std::size_t kMaxVersionDigits = 18;

std::int64_t parsePart(std::string_view part) {
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty())
        return 0; // an empty part, or a sign alone
    for (char c : part)
        if (c < '0' || c > '9')
            return 0;
    // Read the magnitude with the sign so that the most negative value still fits.
    std::string digits = negative ? "-" + std::string(part) : std::string(part);
    std::int64_t value = 0;
    // A leading plus was dropped above because from_chars does not accept one; a value beyond 64
    // bits gives an error and counts as 0.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value;
}

} // namespace

bool OperatingSystemVersion::is(std::int64_t major, std::int64_t minor,
                                std::optional<std::int64_t> patch) const {
    return compare(*this, major, minor, patch) == 0;
}

bool OperatingSystemVersion::isAtLeast(std::int64_t major, std::int64_t minor,
                                       std::optional<std::int64_t> patch) const {
    return compare(*this, major, minor, patch) >= 0;
}

bool OperatingSystemVersion::isAfter(std::int64_t major, std::int64_t minor,
                                     std::optional<std::int64_t> patch) const {
    return compare(*this, major, minor, patch) > 0;
}

bool OperatingSystemVersion::isBefore(std::int64_t major, std::int64_t minor,
                                      std::optional<std::int64_t> patch) const {
    return compare(*this, major, minor, patch) < 0;
}

std::optional<OperatingSystemVersion> OperatingSystemVersion::fromString(std::string_view text) {
    text = trimWhiteSpace(text);
    if (text.empty())
        return std::nullopt;
    std::int64_t numbers[3] = {0, 0, 0};
    size_t index = 0;
    for (size_t start = 0; index < 3; ++index) {
        const size_t dot = text.find('.', start);
        numbers[index] = parsePart(text.substr(start, dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return OperatingSystemVersion(numbers[0], numbers[1], numbers[2]);
}

std::optional<OperatingSystemVersion>
OperatingSystemVersion::fromDottedDecimal(std::string_view text) {
    std::int64_t numbers[3] = {0, 0, 0};
    std::size_t part = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Checked before the digit is added, so the number cannot overflow; leading zeros
            // count towards the limit too.
            if (++digits > kMaxVersionDigits)
                return std::nullopt;
            numbers[part] = numbers[part] * 10 + (c - '0');
        } else if (c == '.' && digits > 0 && part < 2) {
            ++part;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    // Catches empty text and a trailing dot: "10.15" gives 10.15.0 but "10." is refused. A
    // leading, doubled or third dot is already refused in the loop.
    if (digits == 0)
        return std::nullopt;
    return OperatingSystemVersion(numbers[0], numbers[1], numbers[2]);
}

bool isVersionText(std::string_view text) {
    return OperatingSystemVersion::fromDottedDecimal(trimWhiteSpace(text)).has_value();
}

std::string OperatingSystemVersion::string() const {
    return std::to_string(majorVersion) + "." + std::to_string(minorVersion) + "." +
           std::to_string(patchVersion);
}

OperatingSystemVersion OSVersion() {
    // Read anew on each call. The default applies when the variable is unset or blank; text
    // without usable numbers gives 0.0.0.
    if (const char* setting = std::getenv("CRATEWRIGHT_OS_VERSION"))
        if (auto version = OperatingSystemVersion::fromString(setting))
            return *version;
    return kDefaultOSVersion;
}

} // namespace ov
