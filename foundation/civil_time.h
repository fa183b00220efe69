// Wall-clock times ("2024-12-17 12:00:00") read in a named time zone of the tz database, on the
// Gregorian calendar and independently of the user's locale.
//
// Any thread. Nothing throws: text that is not of the fixed form, a date that does not exist
// (February 30th) and an unknown zone give no value.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

struct CivilTime {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// Reads exactly "yyyy-MM-dd HH:mm:ss" with ASCII digits.
[[nodiscard]] std::optional<CivilTime> parseCivilTime(std::string_view text);
// Writes the same form.
[[nodiscard]] std::string formatCivilTime(const CivilTime& time);

// The instant at which clocks in `zone` (for example "America/Los_Angeles") show `time`. In the
// hour that repeats when clocks go back, the earlier instant.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point>
instantOfCivilTime(const CivilTime& time, std::string_view zone);
// What clocks in `zone` show at `instant` (to the second).
[[nodiscard]] std::optional<CivilTime> civilTimeAt(std::chrono::system_clock::time_point instant,
                                                   std::string_view zone);

} // namespace ov
