/*
 * Checks the POSIX checksum against fixed values and against the system's cksum command. The
 * second test feeds the same data in many small updates and in one call, and both must give the
 * command's result.
 */
#include "platform/pkg/posix_cksum.h"
#include "platform/pkg/tests/test_support.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The checksum starts at zero and is inverted at the end, so empty input gives 4294967295, all 32
// bits set.
TEST(PosixCksum, MatchesKnownValues) {
    const struct {
        std::string input;
        std::uint32_t crc;
    } cases[] = {
        {"", 4294967295u},
        {"abc", 1219131554u},
        {std::string(1, '\0'), 4215202376u},
        {"The quick brown fox jumps over the lazy dog\n", 2382472371u},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cw::pkg::PosixCksum::of(cases[i].input), cases[i].crc) << "case " << i;
}

TEST(PosixCksum, AgreesWithTheCksumCommandAcrossChunkBoundaries) {
    std::mt19937 random(7);
    std::string data(300001, '\0');
    for (char& c : data)
        c = static_cast<char>(random());

    cw::pkg::test::TempDir folder;
    const auto file = folder / "data";
    cw::pkg::test::writeFile(file, data);
    // cksum reads standard input here, so it prints just the checksum and the length, without a
    // file name.
    const auto cksum = cw::pkg::test::runCommand({"cksum"}, {.inputFile = file});
    ASSERT_EQ(cksum.status, 0) << cksum.outputText;
    unsigned long expected = 0, length = 0;
    ASSERT_EQ(std::sscanf(cksum.outputText.c_str(), "%lu %lu", &expected, &length), 2);

    // Odd chunk sizes cross the eight-byte fast path at every alignment.
    cw::pkg::PosixCksum sum;
    // Chunk sizes run from 1 to 13 and then start again, as 13 % 13 + 1 is 1. The position moves
    // by the old size before the size changes, and substr cuts the last chunk short at the end of
    // the data.
    for (std::size_t at = 0, chunk = 1; at < data.size(); at += chunk, chunk = chunk % 13 + 1)
        sum.update(std::string_view(data).substr(at, chunk));
    EXPECT_EQ(sum.value(), expected);
    EXPECT_EQ(sum.length(), length);
    EXPECT_EQ(cw::pkg::PosixCksum::of(data), expected);
}

} // namespace
