/*
 * Builds small Mach-O files byte by byte, writes them to a temporary folder and runs the built
 * lipo with -archs on them. Thin headers serve both as whole files and as the slices inside
 * universal files, whose tables are big-endian while the slices are little-endian. Good files must
 * print their architecture names in order; the others must fail with a message saying what they
 * are not.
 */
#include "platform/pkg/tests/test_support.h"

#include <gtest/gtest.h>

namespace cw::tools {
namespace {

using cw::pkg::test::runCommand;
using cw::pkg::test::TempDir;
using cw::pkg::test::writeFile;
namespace fs = std::filesystem;

// The casts keep the low byte of each shift, so 0xcafebabe becomes the bytes ca fe ba be on any
// host.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
std::string be64(std::uint64_t v) {
    return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}

constexpr std::uint32_t kX86_64 = 0x01000007;
constexpr std::uint32_t kArm64 = 0x0100000c;

// A little-endian 64-bit Mach-O header, as compilers write for both architectures.
std::string thin(std::uint32_t cpu, std::uint32_t subtype) {
    // Three words and 20 zero bytes make the 32 bytes of a 64-bit header, which therefore declares
    // no load commands.
    return le32(0xfeedfacf) + le32(cpu) + le32(subtype) + std::string(20, '\0');
}

// Slices start at 4096 and follow 64 bytes apart, so the second of two is at 4160. A table entry
// takes 20 bytes, or 32 when wide, because offset and size grow to 64 bits and a reserved word is
// added.
std::string fat(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& archs, bool wide) {
    std::string header =
        be32(wide ? 0xcafebabf : 0xcafebabe) + be32(static_cast<std::uint32_t>(archs.size()));
    std::string body;
    const std::size_t start = 4096;
    for (std::size_t i = 0; i < archs.size(); ++i) {
        const std::uint64_t offset = start + i * 64;
        header += be32(archs[i].first) + be32(archs[i].second);
        header += wide ? be64(offset) + be64(32) + be32(12) + be32(0)
                       : be32(static_cast<std::uint32_t>(offset)) + be32(32) + be32(12);
    }
    // Zeros fill the gap up to the first slice: two narrow entries give a 48-byte header and 4048
    // zeros. The table must stay below 4096 bytes, or this unsigned subtraction wraps.
    std::string file = header + std::string(start - header.size(), '\0');
    // A 32-byte header and 32 zeros fill the 64-byte step used for the offsets above; changing one
    // without the other would point the table at the wrong bytes.
    for (const auto& arch : archs)
        file += thin(arch.first, arch.second) + std::string(32, '\0');
    return file;
}

// The arm64e subtype has its top bit set as a flag beside the value 2, and must still be
// recognised. The two universal cases list the architectures in opposite orders, which shows that
// the output follows the table and is not sorted.
TEST(Lipo, PrintsTheArchitecturesOfThinAndUniversalFiles) {
    const struct {
        const char* what;
        std::string bytes;
        const char* outputText;
    } cases[] = {
        {"thin x86_64", thin(kX86_64, 3), "x86_64\n"},
        {"thin arm64", thin(kArm64, 0), "arm64\n"},
        {"thin arm64e", thin(kArm64, 0x80000002), "arm64e\n"},
        {"big-endian ppc", be32(0xfeedface) + be32(18) + be32(0) + std::string(16, '\0'), "ppc\n"},
        {"universal", fat({{kX86_64, 3}, {kArm64, 0}}, false), "x86_64 arm64\n"},
        {"universal, 64-bit table", fat({{kArm64, 0}, {kX86_64, 3}}, true), "arm64 x86_64\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir / "binary", c.bytes);
        auto result = runCommand({(fs::path(CW_TOOLS_OUTPUT_DIR) / "lipo").string(), "-archs",
                                  (dir / "binary").string()});
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.outputText;
        EXPECT_EQ(result.outputText, c.outputText) << c.what;
    }
}

TEST(Lipo, FailsForWhatIsNotMachO) {
    // 30 bytes hold the 8-byte header, the first 20-byte entry and 2 bytes of the second, so the
    // table ends in the middle of an entry.
    std::string truncatedFat = fat({{kX86_64, 3}, {kArm64, 0}}, false).substr(0, 30);
    // The table promises 32 bytes at offset 4096, but the file is cut to 4106, so the slice begins
    // inside the file and ends beyond it.
    std::string pastTheEnd = fat({{kX86_64, 3}}, false);
    pastTheEnd.resize(4096 + 10);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", "#!/bin/sh\necho hello\n"},
        {"empty", ""},
        {"java class file", be32(0xcafebabe) + be32(52) + std::string(100, '\0')},
        {"truncated fat table", truncatedFat},
        {"architecture past the end", pastTheEnd},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir / "file", c.bytes);
        auto result = runCommand(
            {(fs::path(CW_TOOLS_OUTPUT_DIR) / "lipo").string(), "-archs", (dir / "file").string()});
        EXPECT_NE(result.status, 0) << c.what;
        EXPECT_NE(result.errorText.find("not a Mach-O file"), std::string::npos)
            << c.what << ": " << result.errorText;
    }
    // For a missing file just the exit status is fixed; the wording is left open.
    auto missing = runCommand(
        {(fs::path(CW_TOOLS_OUTPUT_DIR) / "lipo").string(), "-archs", (dir / "missing").string()});
    EXPECT_NE(missing.status, 0);
}

} // namespace
} // namespace cw::tools
