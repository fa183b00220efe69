/*
 * Turns a byte count into a number with a unit, and text of that kind back into a count. Writing
 * divides the count down by 1024, reads the digit rules from the pattern and lays out the digits
 * by hand. Reading scans a number and then tries the unit words, with one position passed along
 * that each successful scan moves forward. The stored number format is the only shared state; it
 * is copied out under the mutex, so formatting itself runs without the lock. Reading does not
 * consult the format.
 */
#include "app/model/ov_byte_formatter.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace cw {
namespace {

struct Pattern {
    int minIntegerDigits = 1;
    int minFractionDigits = 0;
    int maxFractionDigits = 1;
    bool grouping = false;
};

// A '#' before the dot changes nothing here; just '0' and ',' count on that side. "###0.#" yields
// at least one integer digit, zero to one fraction digits and no grouping.
Pattern parsePattern(std::string_view format) {
    Pattern pattern;
    // The struct's defaults are cleared first because the loops below count upwards from zero.
    pattern.minIntegerDigits = 0;
    pattern.maxFractionDigits = 0;
    size_t dot = format.find('.');
    // Without a dot, find gives npos, and substr then takes the whole text as the integer part.
    std::string_view integerPart = format.substr(0, dot);
    for (char c : integerPart) {
        if (c == '0') {
            ++pattern.minIntegerDigits;
        } else if (c == ',') {
            pattern.grouping = true;
        }
    }
    if (dot != std::string_view::npos) {
        for (char c : format.substr(dot + 1)) {
            if (c == '0') {
                ++pattern.minFractionDigits;
                ++pattern.maxFractionDigits;
            } else if (c == '#') {
                ++pattern.maxFractionDigits;
            }
        }
    }
    return pattern;
}

// Writes `value` with the pattern, rounding half to even as number formatters do.
std::string formatNumber(double value, const Pattern& pattern) {
    // The number is handled as the digits of a scaled integer: 1.5 with one fraction digit becomes
    // "15", which is split into "1" and "5".
    double scale = std::pow(10.0, pattern.maxFractionDigits);
    // nearbyint follows the current rounding mode, half to even by default: 2304 bytes are 2.25
    // KB, scaled to 22.5, rounded to 22 and written "2.2".
    double scaled = std::nearbyint(value * scale);
    // The cast needs a scaled value that is not negative and fits the unsigned type.
    std::string digits = std::to_string(static_cast<unsigned long long>(scaled));
    // Pads so that at least one digit remains before the split: 0.05 with two fraction digits
    // gives "5", padded to "005", then "0" and "05".
    if (static_cast<int>(digits.size()) <= pattern.maxFractionDigits) {
        digits.insert(0, static_cast<size_t>(pattern.maxFractionDigits) - digits.size() + 1, '0');
    }
    std::string integerPart =
        digits.substr(0, digits.size() - static_cast<size_t>(pattern.maxFractionDigits));
    std::string fraction = digits.substr(integerPart.size());
    // Removes the optional zeros but stops at the required count, so 1024 under "###0.#" goes from
    // "1024" and "0" to plain "1024".
    while (static_cast<int>(fraction.size()) > pattern.minFractionDigits && !fraction.empty() &&
           fraction.back() == '0') {
        fraction.pop_back();
    }
    while (integerPart.size() > 1 && integerPart[0] == '0' &&
           static_cast<int>(integerPart.size()) > pattern.minIntegerDigits) {
        integerPart.erase(0, 1);
    }
    // A pattern without a '0' before the dot writes 0.5 as ".5". The zero stays when there is no
    // fraction, as the result would otherwise be empty.
    if (integerPart == "0" && pattern.minIntegerDigits == 0 && !fraction.empty()) {
        integerPart.clear();
    }
    while (static_cast<int>(integerPart.size()) < pattern.minIntegerDigits) {
        integerPart.insert(0, 1, '0');
    }
    // Commas go in from the right, so an insertion never shifts a position still to come: 1234567
    // gets one at 4, then one at 1. This follows the zero padding, so padded zeros are grouped
    // too.
    if (pattern.grouping) {
        for (int i = static_cast<int>(integerPart.size()) - 3; i > 0; i -= 3) {
            integerPart.insert(static_cast<size_t>(i), 1, ',');
        }
    }
    return fraction.empty() ? integerPart : integerPart + "." + fraction;
}

void skipWhiteSpace(std::string_view text, size_t& pos) {
    // The cast matters: passing a negative char to isspace is undefined.
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> scanDouble(std::string_view text, size_t& pos) {
    // Leading white space is consumed even if no number follows; beyond that, pos moves only on
    // success.
    skipWhiteSpace(text, pos);
    size_t start = pos;
    size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    // Counts digits on both sides of the dot, so "5." and ".5" are numbers while "." and "-" are
    // not.
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    // An exponent is taken only when a digit follows it; in "2e" the scan ends before the 'e'.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            ++e;
        }
        if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
            while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
                ++e;
            }
            i = e;
        }
    }
    pos = i;
    // The copy gives strtod a terminated string holding just the scanned characters. A number too
    // large for a double comes back as infinity, which getObjectValue clamps.
    return std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
}

// Works on its own position, so a failed match leaves pos in place for the next word to be tried.
// It matches a prefix and does not check where the word in the text ends.
bool scanWord(std::string_view text, size_t& pos, std::string_view word) {
    size_t i = pos;
    skipWhiteSpace(text, i);
    if (text.size() - i < word.size()) {
        return false;
    }
    for (size_t k = 0; k < word.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(text[i + k])) !=
            std::tolower(static_cast<unsigned char>(word[k]))) {
            return false;
        }
    }
    pos = i + word.size();
    return true;
}

} // namespace

std::optional<std::string> OVByteFormatter::numberFormat() const {
    std::lock_guard lock(m_mutex);
    return m_numberFormat;
}

void OVByteFormatter::setNumberFormat(std::optional<std::string> format) {
    std::lock_guard lock(m_mutex);
    m_numberFormat = std::move(format);
}

std::string OVByteFormatter::stringForObjectValue(std::uint64_t count) const {
    double number = static_cast<double>(count);
    const char* unit = "Bytes";
    // The comparisons are strict, so a count equal to a unit's size stays in the smaller unit:
    // 1048576 gives "1024 KB", and 1536 gives "1.5 KB".
    if (count > 1024) {
        number /= 1024;
        unit = "KB";
        if (number > 1024) {
            number /= 1024;
            unit = "MB";
            if (number > 1024) {
                number /= 1024;
                unit = "GB";
            }
        }
    }
    Pattern pattern = parsePattern(numberFormat().value_or("###0.#"));
    return formatNumber(number, pattern) + " " + unit;
}

std::optional<std::uint64_t> OVByteFormatter::getObjectValue(std::string_view text,
                                                             std::string* errorDescription) const {
    size_t pos = 0;
    std::optional<double> number = scanDouble(text, pos);
    if (!number) {
        if (errorDescription) {
            *errorDescription = kConversionError;
        }
        return std::nullopt;
    }
    // Applies when no unit matches: "3" becomes 3145728.
    double factor = 1024.0 * 1024.0;
    // Units with different factors start with different letters, so the order of these tries
    // cannot change the result.
    if (scanWord(text, pos, "Bytes") || scanWord(text, pos, "B")) {
        factor = 1;
    } else if (scanWord(text, pos, "KB")) {
        factor = 1024;
    } else if (scanWord(text, pos, "MB")) {
        factor = 1024.0 * 1024.0;
    } else if (scanWord(text, pos, "GB")) {
        factor = 1024.0 * 1024.0 * 1024.0;
    }
    double bytes = *number * factor;
    // Out-of-range values are clamped rather than converted with undefined results.
    if (!(bytes > 0)) {
        // The negated test covers zero, negative numbers and NaN, so "-5 KB" reads as 0 and not as
        // a failure.
        return 0;
    }
    // As a double this literal rounds up to 2 to the power 64, so every value that passes the test
    // fits the cast below.
    if (bytes >= 18446744073709551615.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    // The cast drops a fraction of a byte: "1.7 B" gives 1.
    return static_cast<std::uint64_t>(bytes);
}

bool OVByteFormatter::getInteger(std::int64_t* value, std::string_view text) const {
    auto count = getObjectValue(text);
    if (!count) {
        return false;
    }
    // A null slot is allowed; the call then only tells whether the text can be read.
    if (value) {
        *value = static_cast<std::int64_t>(*count);
    }
    return true;
}

// A 0 can also be a count that was really read; getInteger tells the two cases apart.
std::int64_t OVByteFormatter::integerForString(std::string_view text) const {
    std::int64_t value = 0;
    return getInteger(&value, text) ? value : 0;
}

} // namespace cw
