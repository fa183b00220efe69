/*
 * Converts between clock ticks, seconds, media times and steady-clock points. Conversions out of
 * HostTime go through its nanoseconds(), and the ones that take doubles check the range before
 * casting, because casting a double that does not fit an integer is undefined.
 */
#include "foundation/host_time.h"

#include <cmath>
#include <ctime>

namespace ov {

namespace {

// The monotonic clock counts nanoseconds, so one tick is one nanosecond.
constexpr std::uint64_t kTimebaseNumer = 1;
constexpr std::uint64_t kTimebaseDenom = 1;

// 2^64 as a double: the first value that no longer fits an unsigned 64-bit count.
constexpr double kTwoTo64 = 18446744073709551616.0;

} // namespace

// A count above 2^63 - 1 turns negative here, and converting it back then gives 0.
MediaTime::MediaTime(HostTime hostTime)
    : value(static_cast<std::int64_t>(hostTime.nanoseconds())),
      timescale(static_cast<std::int32_t>(HostTime::nanoscale)) {}

std::uint64_t MediaTime::nanoseconds() const {
    // Also covers a default-constructed time, whose zero timescale would otherwise be a divisor.
    if (timescale <= 0 || value < 0)
        return 0;
    const double nanos = static_cast<double>(value) / timescale * 1e9;
    if (!std::isfinite(nanos) || nanos >= kTwoTo64)
        return 0;
    return static_cast<std::uint64_t>(nanos);
}

HostTime HostTime::fromSeconds(double seconds) {
    const double nanos = seconds * 1e9;
    // Written as a negated comparison so that NaN is refused too. Zero seconds passes, yet its 0
    // ticks equal `invalid`.
    if (!(nanos >= 0) || nanos >= kTwoTo64)
        return HostTime(invalid);
    return HostTime(static_cast<std::uint64_t>(nanos) * kTimebaseDenom / kTimebaseNumer);
}

HostTime HostTime::fromMediaTime(MediaTime time) {
    // On this timescale the value already counts nanoseconds, so it converts in integers, without
    // rounding through a double.
    if (time.timescale != nanoscale || time.value < 0)
        return HostTime(invalid);
    return HostTime(static_cast<std::uint64_t>(time.value) * kTimebaseDenom / kTimebaseNumer);
}

HostTime HostTime::now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before multiplying, so the product is computed in 64 bits.
    return HostTime(static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                    static_cast<std::uint64_t>(now.tv_nsec));
}

std::uint64_t HostTime::nanoseconds() const {
    return ticks * kTimebaseNumer / kTimebaseDenom;
}

double HostTime::seconds() const {
    return static_cast<double>(nanoseconds()) / 1e9;
}

std::chrono::steady_clock::time_point HostTime::dispatchTime() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(nanoseconds())));
}

} // namespace ov
