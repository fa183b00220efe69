#include "platform/pkg/xar_writer.h"
#include "platform/tools/tests/tool_test_support.h"

#include <gtest/gtest.h>

namespace cw::tools {
namespace {

namespace fs = std::filesystem;
using namespace cw::tools::testing;

std::string xarTool() {
    return (fs::path(CW_TOOLS_OUTPUT_DIR) / "xar").string();
}

void makeComponent(const fs::path& path) {
    cw::pkg::XarWriter writer(path);
    writer.addFile("Bom", "bom");
    writer.addFile("Payload", "payload", {}, cw::pkg::XarEncoding::none);
    writer.addFile("PackageInfo", "<pkg-info identifier=\"com.example\" version=\"1\"/>");
    writer.addFile("Sub/PackageInfo", "nested");
    writer.finish();
}

TEST(XarTool, ListsTheTableOfContents) {
    TemporaryFolder dir;
    makeComponent(dir.path() / "c.pkg");
    auto result = runCommand({xarTool(), "-tf", (dir.path() / "c.pkg").string()});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "Bom\nPayload\nPackageInfo\nSub\nSub/PackageInfo\n");
}

TEST(XarTool, ExtractsNamedEntriesIntoAnExistingFolderWithoutReplacing) {
    TemporaryFolder dir;
    makeComponent(dir.path() / "c.pkg");
    fs::create_directory(dir.path() / "out");
    writeFile(dir.path() / "out" / "unrelated", "kept");
    auto result = runCommand({xarTool(), "-xf", (dir.path() / "c.pkg").string(), "-C",
                              (dir.path() / "out").string(), "PackageInfo"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(readFile(dir.path() / "out" / "PackageInfo"),
              "<pkg-info identifier=\"com.example\" version=\"1\"/>");
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "Bom"));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "Sub"));
    EXPECT_EQ(readFile(dir.path() / "out" / "unrelated"), "kept");

    // Again: PackageInfo is there now and is never replaced.
    writeFile(dir.path() / "out" / "PackageInfo", "mine");
    result = runCommand({xarTool(), "-xf", (dir.path() / "c.pkg").string(), "-C",
                         (dir.path() / "out").string(), "PackageInfo"});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.errors.find("already exists"), std::string::npos) << result.errors;
    EXPECT_EQ(readFile(dir.path() / "out" / "PackageInfo"), "mine");
}

TEST(XarTool, CreatesArchivesThatIndependentReadersAccept) {
    TemporaryFolder dir;
    fs::create_directories(dir.path() / "src" / "folder" / "deep");
    writeFile(dir.path() / "src" / "folder" / "deep" / "file.txt", "deep file");
    writeFile(dir.path() / "src" / "top", "top");
    fs::create_symlink("top", dir.path() / "src" / "link");
    auto result = runCommand({xarTool(), "-cf", (dir.path() / "made.xar").string(), "-C",
                              (dir.path() / "src").string(), "folder", "./top", "link"});
    ASSERT_EQ(result.status, 0) << result.output;
    auto listing = runCommand({xarTool(), "-tf", (dir.path() / "made.xar").string()});
    EXPECT_EQ(listing.output, "folder\nfolder/deep\nfolder/deep/file.txt\ntop\nlink\n");
    if (fs::exists("/usr/bin/bsdtar")) {
        fs::create_directory(dir.path() / "out");
        auto extraction = runCommand({"bsdtar", "-xf", (dir.path() / "made.xar").string(), "-C",
                                      (dir.path() / "out").string()});
        ASSERT_EQ(extraction.status, 0) << extraction.output;
        EXPECT_EQ(readFile(dir.path() / "out" / "folder" / "deep" / "file.txt"), "deep file");
        EXPECT_EQ(fs::read_symlink(dir.path() / "out" / "link"), "top");
    }
    auto outside = runCommand({xarTool(), "-cf", (dir.path() / "bad.xar").string(), "-C",
                               (dir.path() / "src").string(), "../src"});
    EXPECT_NE(outside.status, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "bad.xar"));
}

TEST(XarTool, ReportsBadInputOnStandardErrorWithNonZeroStatus) {
    TemporaryFolder dir;
    writeFile(dir.path() / "text.pkg", "this is not an xar archive at all");
    fs::create_directory(dir.path() / "folder.pkg");
    const std::vector<std::vector<std::string>> cases = {
        {xarTool(), "-tf", (dir.path() / "text.pkg").string()},
        {xarTool(), "-tf", (dir.path() / "folder.pkg").string()},
        {xarTool(), "-tf", (dir.path() / "missing.pkg").string()},
        {xarTool(), "-xf", (dir.path() / "text.pkg").string(), "-C", dir.path().string()},
        {xarTool(), "-q"},
        {xarTool()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto result = runCommand(cases[i]);
        EXPECT_NE(result.status, 0) << "case " << i;
        EXPECT_EQ(result.errors.rfind("xar: ", 0), 0u) << "case " << i << ": " << result.errors;
    }
}

} // namespace
} // namespace cw::tools
