/*
 * Converts OS versions to and from dotted text; parsing is lenient, so a malformed part becomes 0
 * and only blank text gives no version.
 */
#include "app/model/os_version_field.h"

#include "app/model/text_helpers.h"

#include <charconv>
#include <vector>

namespace cw {
namespace {

// Accepts one optional sign followed by digits only: "+12" gives 12, "-3" gives -3, and "1a", a
// lone sign or a number too large for 64 bits gives 0.
std::int64_t partValue(std::string_view part) {
    if (part.empty()) {
        return 0;
    }
    std::string_view digits = part;
    if (digits[0] == '+' || digits[0] == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return 0;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    std::int64_t value = 0;
    // from_chars understands a minus sign but rejects a plus, so the plus is removed first.
    std::string_view text = part[0] == '+' ? part.substr(1) : part;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return value;
}

} // namespace

std::string osVersionString(const OSVersion& version) {
    return std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion) + "." +
           std::to_string(version.patchVersion);
}

std::optional<OSVersion> osVersionFromString(std::string_view text) {
    std::string trimmedText = trimmed(text);
    if (trimmedText.empty()) {
        return std::nullopt;
    }
    std::vector<std::int64_t> numbers;
    size_t start = 0;
    while (numbers.size() < 3) {
        size_t dot = trimmedText.find('.', start);
        numbers.push_back(partValue(
            std::string_view(trimmedText)
                .substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    numbers.resize(3, 0);
    return OSVersion{numbers[0], numbers[1], numbers[2]};
}

} // namespace cw
