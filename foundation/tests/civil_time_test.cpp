/*
 * Checks parsing and formatting of wall-clock text, and the conversion between zoned wall-clock
 * fields and instants. Expected instants are written as UTC midnight plus hours, so the zone's
 * offset can be read straight off them.
 */
#include "foundation/civil_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(CivilTime, ReadsOnlyTheFixedForm) {
    EXPECT_EQ(ov::parseCivilTime("2024-12-17 09:05:00"), (ov::CivilTime{2024, 12, 17, 9, 5, 0}));
    // Near misses that must be refused: a T separator, a one-digit hour, trailing text, full-width
    // digits, no text, letters in digit places.
    for (const char* text : {"2024-12-17T09:05:00", "2024-12-17 9:05:00", "2024-12-17 09:05:00Z",
                             "２０２４-12-17 09:05:00", "", "abcd-ef-gh ij:kl:mn"})
        EXPECT_FALSE(ov::parseCivilTime(text)) << text;
    EXPECT_EQ(ov::formatCivilTime({2024, 1, 2, 3, 4, 5}), "2024-01-02 03:04:05");
}

TEST(CivilTime, LosAngelesFollowsDaylightSavingTime) {
    const char* zone = "America/Los_Angeles";
    // Winter: UTC-8; summer: UTC-7.
    EXPECT_EQ(ov::instantOfCivilTime({2024, 1, 15, 12, 0, 0}, zone),
              sys_days{2024y / 1 / 15} + 20h);
    EXPECT_EQ(ov::instantOfCivilTime({2024, 7, 15, 12, 0, 0}, zone),
              sys_days{2024y / 7 / 15} + 19h);
    EXPECT_EQ(ov::civilTimeAt(sys_days{2024y / 7 / 15} + 19h, zone),
              (ov::CivilTime{2024, 7, 15, 12, 0, 0}));
    // An impossible date or an unknown zone gives an empty result; the day is not rolled over into
    // March.
    EXPECT_FALSE(ov::instantOfCivilTime({2024, 2, 30, 12, 0, 0}, zone));
    EXPECT_FALSE(ov::instantOfCivilTime({2024, 1, 15, 12, 0, 0}, "Nowhere/Atlantis"));
}

} // namespace
