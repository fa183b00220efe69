/*
 * Pins down value conversions by their exact results: rates as text, host time to and from seconds
 * and media time, four-character codes, and localized strings with arguments. The tests share no
 * state and compare with fixed values, except for the clock readings, which can only be compared
 * with each other.
 */
#include "foundation/four_char_code.h"
#include "foundation/host_time.h"
#include "foundation/localized.h"
#include "foundation/rate_formatters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(RateFormatters, PatternsShowAtMostTheirDecimals) {
    const auto& audio = ov::AudioSampleRateFormatter::shared();
    const auto& bits = ov::BitrateFormatter::shared();
    const auto& frames = ov::FrameRateFormatter::shared();
    // Bit rates step up by 1024: 1536 / 1024 gives 1.5 Kbps, while 1048575 is one short of the
    // next step and so rounds to 1024 Kbps. 3.25 lies halfway and goes to the even digit, 3.2. The
    // media time is the length of one frame, so 1001/30000 s is shown as 30000 / 1001 = 29.97 fps.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {audio.string(44100.0f), "44.1 kHz"},
        {audio.string(std::int64_t{48000}), "48 kHz"},
        {bits.string(1023.0f), "1023 bps"},
        {bits.string(-5.0f), "-5 bps"},
        {bits.string(1024.0f), "1 Kbps"},
        {bits.string(1536.0f), "1.5 Kbps"},
        {bits.string(1048575.0f), "1024 Kbps"},
        {bits.string(1048576.0f), "1 Mbps"},
        {bits.string(3.25f * 1048576.0f), "3.2 Mbps"},
        {frames.string(23.976), "23.98 fps"},
        {frames.string(25.0f), "25 fps"},
        {frames.string(std::int64_t{60}), "60 fps"},
        {frames.string(ov::MediaTime(1001, 30000)), "29.97 fps"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(HostTime, ConvertsWithTheOneToOneTimebase) {
    EXPECT_EQ(ov::HostTime(123456789).nanoseconds(), 123456789u);
    EXPECT_DOUBLE_EQ(ov::HostTime(1500000000).seconds(), 1.5);
    EXPECT_EQ(ov::HostTime::fromSeconds(1.5).ticks, 1500000000u);
    EXPECT_EQ(ov::HostTime::fromSeconds(2.0000000019).ticks, 2000000001u); // fraction dropped

    const ov::MediaTime media = ov::HostTime(42).mediaTime();
    // The media time counts in billionths of a second, one per tick, so 42 survives the round trip
    // unchanged.
    EXPECT_EQ(media, ov::MediaTime(42, 1000000000));
    EXPECT_EQ(ov::HostTime::fromMediaTime(media).ticks, 42u);
    EXPECT_EQ(ov::MediaTime(3, 2).nanoseconds(), 1500000000u);

    const ov::HostTime earlier = ov::HostTime::now();
    const ov::HostTime later = ov::HostTime::now();
    // Two readings in a row may be equal, so the order is not strict.
    EXPECT_LE(earlier.ticks, later.ticks);
    EXPECT_EQ(earlier.dispatchTime().time_since_epoch(), std::chrono::nanoseconds(earlier.ticks));
}

TEST(HostTime, ConversionsOutsideTheirDomainGiveInvalid) {
    const double inf = std::numeric_limits<double>::infinity();
    // 1e11 seconds would be 1e20 nanoseconds, more than a 64-bit integer holds.
    for (double seconds : {-1.0, inf, -inf, std::nan(""), 1e11})
        EXPECT_EQ(ov::HostTime::fromSeconds(seconds).ticks, ov::HostTime::invalid) << seconds;
    // 5/600 s is a positive time, but its timescale is not the one mediaTime() produces; it is
    // turned down and not rescaled.
    EXPECT_EQ(ov::HostTime::fromMediaTime(ov::MediaTime(5, 600)).ticks, ov::HostTime::invalid);
    EXPECT_EQ(ov::HostTime::fromMediaTime(ov::MediaTime(-5, 1000000000)).ticks,
              ov::HostTime::invalid);
    // nanoseconds() reports a zero timescale or a negative time as 0, not as an invalid marker.
    EXPECT_EQ(ov::MediaTime(1, 0).nanoseconds(), 0u);
    EXPECT_EQ(ov::MediaTime(-1, 1).nanoseconds(), 0u);
}

TEST(FourCharCode, PacksCodeUnitsMostSignificantFirst) {
    EXPECT_EQ(ov::fourCharCode(""), 0u);
    EXPECT_EQ(ov::fourCharCode("abcd"), 0x61626364u);
    EXPECT_EQ(ov::fourCharCode("ab"), 0x6162u);
    EXPECT_EQ(ov::fourCharCode("xabcd"), 0x61626364u); // keeps the last four units
    EXPECT_EQ(ov::fourCharCode("é"), 0xE9u);
    // Units are shifted by 8 bits and added even when wider than a byte: 0xD83D00 + 0xDE00 =
    // 0xD91B00. Combining them with a bitwise or would give 0xD8FF00.
    EXPECT_EQ(ov::fourCharCode("😀"), (0xD83Du << 8) + 0xDE00u); // two surrogate units

    EXPECT_EQ(ov::fourCharCodeAsString(ov::fourCharCode("WAVE")), "WAVE");
    // The zero byte after 0x61 ends the string, so the two bytes behind it are not shown.
    EXPECT_EQ(ov::fourCharCodeAsString(0x61006364u), "a");
    EXPECT_EQ(ov::fourCharCodeAsString(0u), "");
}

TEST(Localized, FormatsTheKeyWithItsArguments) {
    EXPECT_EQ(ov::localized("%d packages in %s", "count and folder", 3, "Builds"),
              "3 packages in Builds");
    EXPECT_EQ(ov::localized("Done", "status"), "Done");
}

} // namespace
