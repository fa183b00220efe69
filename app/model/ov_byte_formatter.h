// Writes byte counts for people ("1.5 KB", "1024 Bytes") and reads them back
// ("1.5 kb", "2 B", "3" meaning megabytes). Offered to the application's
// user-interface definitions; the command-line tool's copy of the model has none.
//
// Any thread: the number format is read and written under a lock. Reading
// text that holds no number fails by answering none (or false), with the text
// "Couldn't convert to bytes" as the error description.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace cw {

class OVByteFormatter {
public:
    static constexpr const char* kConversionError = "Couldn't convert to bytes";

    // The pattern of the number part; none means "###0.#" (at most one
    // fraction digit, no grouping). '0' and '#' before the decimal point give the
    // least number of integer digits, those after it the least and most fraction
    // digits; a ',' turns grouping on.
    [[nodiscard]] std::optional<std::string> numberFormat() const;
    void setNumberFormat(std::optional<std::string> format);

    // "<number> <unit>": up to 1024 in "Bytes", then "KB", "MB" and "GB" (no
    // larger unit), each step dividing by 1024.
    [[nodiscard]] std::string stringForObjectValue(std::uint64_t count) const;

    // A number (white space skipped, letter case ignored) followed by "Bytes",
    // "B", "KB", "MB" or "GB"; without a unit the number counts megabytes. Text
    // after the unit is ignored. None on failure, with `errorDescription` set.
    [[nodiscard]] std::optional<std::uint64_t>
    getObjectValue(std::string_view text, std::string* errorDescription = nullptr) const;
    // As getObjectValue; the slot is left untouched on failure.
    bool getInteger(std::int64_t* value, std::string_view text) const;
    // The parsed count, or 0 when the text cannot be read.
    [[nodiscard]] std::int64_t integerForString(std::string_view text) const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_numberFormat;
};

} // namespace cw
