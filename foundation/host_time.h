// Host time: a count of ticks of the monotonic host clock, with conversions to nanoseconds,
// seconds, steady-clock time points and media times.
//
// Values; any thread. The host clock is CLOCK_MONOTONIC and its timebase is 1/1 (one tick is one
// nanosecond); conversions still apply the timebase so that code reads as the arithmetic says.
// Conversions outside their domain (negative, infinite or too large inputs, a media time of
// another timescale) give `HostTime::invalid` or 0 rather than failing.
#pragma once

#include <chrono>
#include <cstdint>

namespace ov {

struct HostTime;

// A rational time: `value` units of 1/`timescale` second.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    MediaTime() = default;
    MediaTime(std::int64_t value, std::int32_t timescale) : value(value), timescale(timescale) {}
    // The time of `hostTime` in nanoseconds, on the timescale 1000000000.
    explicit MediaTime(HostTime hostTime);

    // The length in seconds times 1e9, fraction dropped; 0 when the time is not a finite,
    // non-negative number of seconds.
    [[nodiscard]] std::uint64_t nanoseconds() const;

    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

struct HostTime {
    static constexpr std::int64_t nanoscale = 1000000000;
    static constexpr std::uint64_t invalid = 0;

    std::uint64_t ticks = invalid;

    HostTime() = default;
    explicit HostTime(std::uint64_t ticks) : ticks(ticks) {}
    // Ticks from seconds (times 1e9, fraction dropped); invalid outside 0 ..< 2^64 ns.
    [[nodiscard]] static HostTime fromSeconds(double seconds);
    // Ticks from a media time on the timescale 1000000000; invalid for any other timescale or a
    // negative value.
    [[nodiscard]] static HostTime fromMediaTime(MediaTime time);

    [[nodiscard]] static HostTime now();

    // Ticks times the timebase numerator over its denominator (truncating).
    [[nodiscard]] std::uint64_t nanoseconds() const;
    [[nodiscard]] double seconds() const;
    // The same moment on the steady clock (which runs on the same monotonic clock).
    [[nodiscard]] std::chrono::steady_clock::time_point dispatchTime() const;
    [[nodiscard]] MediaTime mediaTime() const { return MediaTime(*this); }

    friend bool operator==(const HostTime&, const HostTime&) = default;
};

} // namespace ov
