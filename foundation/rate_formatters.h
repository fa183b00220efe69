// Display texts for audio sample rates ("44.1 kHz"), bit rates ("1.5 Mbps") and frame rates
// ("29.97 fps").
//
// Each formatter is an immutable value; any thread may use one, and `shared()` gives a
// process-wide instance made on first use. Numbers show at most the pattern's decimals (rounded
// half to even, trailing zeros dropped) with the decimal separator of the C library's current
// locale. Formatting cannot fail.
#pragma once

#include "foundation/host_time.h"

#include <cstdint>
#include <string>

namespace ov {

// Pattern "0.# kHz": a rate in hertz shown in kilohertz with at most one decimal.
class AudioSampleRateFormatter {
public:
    [[nodiscard]] static const AudioSampleRateFormatter& shared();

    [[nodiscard]] std::string string(float hertz) const;
    [[nodiscard]] std::string string(std::int64_t hertz) const;
};

// Pattern "0.#" with a unit of powers of two: below 1024 " bps", below 1048576 " Kbps"
// (1024 bits per second each), otherwise " Mbps" (1048576 each).
class BitrateFormatter {
public:
    [[nodiscard]] static const BitrateFormatter& shared();

    [[nodiscard]] std::string string(float bitsPerSecond) const;
};

// Pattern "0.## fps": a frame rate with at most two decimals.
class FrameRateFormatter {
public:
    [[nodiscard]] static const FrameRateFormatter& shared();

    [[nodiscard]] std::string string(float framesPerSecond) const;
    [[nodiscard]] std::string string(double framesPerSecond) const;
    [[nodiscard]] std::string string(std::int64_t framesPerSecond) const;
    // The rate of frames that each last `frameDuration` (its timescale over its value).
    [[nodiscard]] std::string string(MediaTime frameDuration) const;
};

} // namespace ov
