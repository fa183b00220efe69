/*
 * Turns rates into short display texts. Each formatter scales its value to the unit shown and
 * passes it to one shared number routine, which rounds and trims it; the formatter then adds the
 * unit. The formatters hold no state, so their shared instances need no locking after
 * construction.
 */
#include "foundation/rate_formatters.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace ov {

namespace {

// A number with at least one integer digit and at most `maxDecimals` decimals, rounded half to
// even at the last decimal shown.
std::string formatNumber(double value, int maxDecimals) {
    // Non-finite values return early with fixed texts, so the code below handles finite numbers
    // only.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-∞" : "∞";
    const double scale = std::pow(10.0, maxDecimals);
    // Rounds before printing so that ties go to the even digit: 1.25 with one decimal becomes
    // 12.5, then 12, and prints as 1.2.
    const double rounded = std::nearbyint(value * scale) / scale; // default mode: half to even
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", maxDecimals, rounded);
    std::string text = buffer;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        // A dot left at the end means that all decimals were zeros: "48.0" becomes "48." and then
        // "48".
        if (text.back() == '.') {
            text.pop_back();
        } else {
            const std::lconv* conventions = std::localeconv();
            const char* separator = conventions != nullptr && conventions->decimal_point[0] != '\0'
                                        ? conventions->decimal_point
                                        : ".";
            text.replace(dot, 1, separator);
        }
    }
    return text;
}

} // namespace

const AudioSampleRateFormatter& AudioSampleRateFormatter::shared() {
    static const AudioSampleRateFormatter instance;
    return instance;
}

std::string AudioSampleRateFormatter::string(float hertz) const {
    return formatNumber(hertz / 1000.0f, 1) + " kHz";
}

std::string AudioSampleRateFormatter::string(std::int64_t hertz) const {
    return string(static_cast<float>(hertz));
}

const BitrateFormatter& BitrateFormatter::shared() {
    static const BitrateFormatter instance;
    return instance;
}

// The unit is chosen from the unrounded value. 1536 is at least 1024 and below 1048576, so it is
// multiplied by 1/1024 and shown as "1.5 Kbps".
std::string BitrateFormatter::string(float bitsPerSecond) const {
    if (bitsPerSecond < 1024.0f)
        return formatNumber(bitsPerSecond, 1) + " bps";
    if (bitsPerSecond < 1048576.0f)
        return formatNumber(bitsPerSecond * 0.0009765625f, 1) + " Kbps";
    return formatNumber(bitsPerSecond * (1.0f / 1048576.0f), 1) + " Mbps";
}

const FrameRateFormatter& FrameRateFormatter::shared() {
    static const FrameRateFormatter instance;
    return instance;
}

std::string FrameRateFormatter::string(float framesPerSecond) const {
    return formatNumber(framesPerSecond, 2) + " fps";
}

std::string FrameRateFormatter::string(double framesPerSecond) const {
    return formatNumber(framesPerSecond, 2) + " fps";
}

std::string FrameRateFormatter::string(std::int64_t framesPerSecond) const {
    return formatNumber(static_cast<double>(framesPerSecond), 2) + " fps";
}

// Converting both parts to double keeps the fraction: timescale 30000 over value 1001 gives 29.97.
// With a positive timescale, a value of zero gives infinity, shown as "∞ fps".
std::string FrameRateFormatter::string(MediaTime frameDuration) const {
    return string(static_cast<double>(frameDuration.timescale) /
                  static_cast<double>(frameDuration.value));
}

} // namespace ov
