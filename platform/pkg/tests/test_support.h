// Helpers shared by the platform/pkg tests: private temporary folders, whole-file I/O and
// running the independent readers (bsdtar, 7zz, cpio, xz) with an argument vector.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cw::pkg::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

struct CommandResult {
    int status = -1;    // exit status, or -1 when it could not run or was killed
    std::string output; // standard output and standard error together
};

// Runs argv[0] found on PATH; standard input from `inputFile` when given.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::filesystem::path& inputFile = {});
bool commandExists(const std::string& name);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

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
