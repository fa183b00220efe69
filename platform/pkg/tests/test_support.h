// Helpers shared by the flat-package tests (and the packaging tools' tests): pseudo-random data,
// hand-made archives and the fixtures folder, next to the shared temporary folders, files and
// commands (which run the independent readers: bsdtar, 7zz, cpio, xz).
#pragma once

#include "testing/run_command.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cw::pkg::test {

using TempDir = cw::testing::TemporaryFolder;
using cw::testing::commandExists;
using cw::testing::CommandResult;
using cw::testing::readFile;
using cw::testing::runCommand;
using cw::testing::writeFile;

// Deterministic bytes that compress poorly (a simple generator), for sizes past a chunk.
std::string pseudoRandomBytes(std::size_t size, unsigned seed = 1);

// The folder of real Apple-made packages, and whether this build demands it (CI does): a test
// that needs a missing folder is skipped, or fails where it is demanded.
std::filesystem::path fixturesDir();
bool fixturesRequired();

#define CW_NEED_FIXTURES()                                                                         \
    do {                                                                                           \
        if (!std::filesystem::is_directory(::cw::pkg::test::fixturesDir())) {                      \
            if (::cw::pkg::test::fixturesRequired())                                               \
                FAIL() << "no fixtures folder at " << ::cw::pkg::test::fixturesDir();              \
            GTEST_SKIP() << "no fixtures folder at " << ::cw::pkg::test::fixturesDir();            \
        }                                                                                          \
    } while (false)

// A xar archive around a TOC text and heap written by hand, for shapes our writer never produces.
std::string handMadeXar(const std::string& toc, const std::string& heap,
                        std::uint32_t checksumAlgorithm = 0);

} // namespace cw::pkg::test
