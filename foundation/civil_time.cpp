/*
 * Converts between wall-clock fields, their fixed 19-character text and instants of the system
 * clock, leaving calendar and zone arithmetic to ICU. Parsing and formatting work on text and ints
 * alone. The two conversions with instants each open their own calendar through calendarIn and
 * close it on return, so calls share no state here. Parsing checks only the form; impossible dates
 * are found when the strict calendar computes the instant.
 */
#include "foundation/civil_time.h"

#include <cstdio>
#include <memory>
#include <unicode/ucal.h>
#include <unicode/ustring.h>

namespace ov {

namespace {

struct CalendarCloser {
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarCloser>;

// A strict Gregorian calendar in `zone`; none when ICU does not know the zone.
Calendar calendarIn(std::string_view zone) {
    std::u16string id;
    // Widening byte by byte to UTF-16 is right for ASCII alone, so a byte above 0x7f gives no
    // calendar.
    for (char c : zone) {
        if (static_cast<unsigned char>(c) > 0x7f)
            return nullptr;
        id += static_cast<char16_t>(c);
    }
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(reinterpret_cast<const UChar*>(id.c_str()),
                                static_cast<int32_t>(id.size()), "en_US_POSIX", UCAL_GREGORIAN,
                                &status));
    if (U_FAILURE(status) || !calendar)
        return nullptr;
    // ICU answers unknown zones with "Etc/Unknown" (GMT) instead of failing.
    UChar canonical[64];
    status = U_ZERO_ERROR;
    const int32_t length = ucal_getTimeZoneID(calendar.get(), canonical, 64, &status);
    if (U_FAILURE(status) ||
        std::u16string_view(reinterpret_cast<const char16_t*>(canonical),
                            static_cast<std::size_t>(length)) == u"Etc/Unknown")
        return nullptr;
    // Strict mode makes February 30th an error; a lenient calendar would roll 2024-02-30 over to
    // March 1st.
    ucal_setAttribute(calendar.get(), UCAL_LENIENT, 0);
    // Proleptic Gregorian: no switch to the Julian calendar in the past.
    status = U_ZERO_ERROR;
    // The change date counts milliseconds from 1970: 8.64e15 of them are 100,000,000 days, which
    // puts it before any four-digit year.
    ucal_setGregorianChange(calendar.get(), -8.64e15, &status);
    return calendar;
}

// The caller must make sure that `count` characters from `at` lie inside `text`. On failure
// `value` holds the digits read so far, so use it only after true.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<CivilTime> parseCivilTime(std::string_view text) {
    // The length is tested first, so the fixed positions here and in digits() exist.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    CivilTime time;
    if (!digits(text, 0, 4, time.year) || !digits(text, 5, 2, time.month) ||
        !digits(text, 8, 2, time.day) || !digits(text, 11, 2, time.hour) ||
        !digits(text, 14, 2, time.minute) || !digits(text, 17, 2, time.second))
        return std::nullopt;
    return time;
}

std::string formatCivilTime(const CivilTime& time) {
    char text[64];
    // Zero padding yields the width parseCivilTime demands: month 1 and day 5 become "01-05".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

std::optional<std::chrono::system_clock::time_point> instantOfCivilTime(const CivilTime& time,
                                                                        std::string_view zone) {
    const Calendar calendar = calendarIn(zone);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // A new calendar starts at the current time. Without clearing, its milliseconds would leak
    // into the result, as ucal_setDateTime sets nothing finer than seconds.
    ucal_clear(calendar.get());
    // ICU counts months from 0, so December goes in as 11.
    ucal_setDateTime(calendar.get(), time.year, time.month - 1, time.day, time.hour, time.minute,
                     time.second, &status);
    const UDate millis = ucal_getMillis(calendar.get(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(static_cast<long long>(millis))));
}

std::optional<CivilTime> civilTimeAt(std::chrono::system_clock::time_point instant,
                                     std::string_view zone) {
    const Calendar calendar = calendarIn(zone);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    ucal_setMillis(calendar.get(), static_cast<UDate>(millis), &status);
    CivilTime time;
    time.year = ucal_get(calendar.get(), UCAL_YEAR, &status);
    time.month = ucal_get(calendar.get(), UCAL_MONTH, &status) + 1;
    time.day = ucal_get(calendar.get(), UCAL_DATE, &status);
    time.hour = ucal_get(calendar.get(), UCAL_HOUR_OF_DAY, &status);
    time.minute = ucal_get(calendar.get(), UCAL_MINUTE, &status);
    time.second = ucal_get(calendar.get(), UCAL_SECOND, &status);
    // ICU calls do nothing once status holds a failure, so one check covers the whole chain.
    if (U_FAILURE(status))
        return std::nullopt;
    return time;
}

} // namespace ov
