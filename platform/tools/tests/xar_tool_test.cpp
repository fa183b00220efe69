/*
 * Runs the built xar executable as a child process and checks its exit status, its output and the
 * files it leaves behind. Each test works in a TempDir of its own. Archives come either from
 * XarWriter directly or from the tool's -c, and are then read back with -tf, -xf or, where it is
 * installed, bsdtar. The test that needs a particular working directory starts the tool through
 * ov::runProcess instead of runCommand.
 */
#include "foundation/child_process.h"
#include "platform/pkg/tests/test_support.h"
#include "platform/pkg/xar_writer.h"

#include <gtest/gtest.h>

namespace cw::tools {
namespace {

using cw::pkg::test::commandExists;
using cw::pkg::test::readFile;
using cw::pkg::test::runCommand;
using cw::pkg::test::TempDir;
using cw::pkg::test::writeFile;
namespace fs = std::filesystem;

std::string xarTool() {
    return (fs::path(CW_TOOLS_OUTPUT_DIR) / "xar").string();
}

// The listing test depends on the order of these calls. No entry is added for the folder Sub, yet
// the listing shows one ahead of Sub/PackageInfo, so the writer has to supply parent folders
// itself.
void makeComponent(const fs::path& path) {
    cw::pkg::XarWriter writer(path);
    writer.addFile("Bom", "bom");
    writer.addFile("Payload", "payload", {}, cw::pkg::XarEncoding::none);
    writer.addFile("PackageInfo", "<pkg-info identifier=\"com.example\" version=\"1\"/>");
    writer.addFile("Sub/PackageInfo", "nested");
    writer.finish();
}

TEST(XarTool, ListsTheTableOfContents) {
    TempDir dir;
    makeComponent(dir / "c.pkg");
    auto result = runCommand({xarTool(), "-tf", (dir / "c.pkg").string()});
    ASSERT_EQ(result.status, 0) << result.outputText;
    EXPECT_EQ(result.outputText, "Bom\nPayload\nPackageInfo\nSub\nSub/PackageInfo\n");
}

TEST(XarTool, ExtractsNamedEntriesIntoAnExistingFolderWithoutReplacing) {
    TempDir dir;
    makeComponent(dir / "c.pkg");
    fs::create_directory(dir / "out");
    // Extraction must work in a folder that already holds other files, and must leave them alone.
    writeFile(dir / "out" / "unrelated", "kept");
    auto result = runCommand(
        {xarTool(), "-xf", (dir / "c.pkg").string(), "-C", (dir / "out").string(), "PackageInfo"});
    ASSERT_EQ(result.status, 0) << result.outputText;
    EXPECT_EQ(readFile(dir / "out" / "PackageInfo"),
              "<pkg-info identifier=\"com.example\" version=\"1\"/>");
    // A name selects a whole entry path, not a last component: Sub/PackageInfo also ends in
    // PackageInfo, but neither it nor its folder may appear.
    EXPECT_FALSE(fs::exists(dir / "out" / "Bom"));
    EXPECT_FALSE(fs::exists(dir / "out" / "Sub"));
    EXPECT_EQ(readFile(dir / "out" / "unrelated"), "kept");

    // Again: PackageInfo is there now and is never replaced.
    writeFile(dir / "out" / "PackageInfo", "mine");
    result = runCommand(
        {xarTool(), "-xf", (dir / "c.pkg").string(), "-C", (dir / "out").string(), "PackageInfo"});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.errorText.find("already exists"), std::string::npos) << result.errorText;
    EXPECT_EQ(readFile(dir / "out" / "PackageInfo"), "mine");
}

TEST(XarTool, CreatesArchivesThatIndependentReadersAccept) {
    TempDir dir;
    fs::create_directories(dir / "src" / "folder" / "deep");
    writeFile(dir / "src" / "folder" / "deep" / "file.txt", "deep file");
    writeFile(dir / "src" / "top", "top");
    fs::create_symlink("top", dir / "src" / "link");
    auto result = runCommand({xarTool(), "-cf", (dir / "made.xar").string(), "-C",
                              (dir / "src").string(), "folder", "./top", "link"});
    ASSERT_EQ(result.status, 0) << result.outputText;
    auto listing = runCommand({xarTool(), "-tf", (dir / "made.xar").string()});
    // Entries follow the order of the arguments, each folder ahead of its contents. "./top" is
    // stored under its normalised name "top", and the link is an entry of its own.
    EXPECT_EQ(listing.outputText, "folder\nfolder/deep\nfolder/deep/file.txt\ntop\nlink\n");
    // Without bsdtar only this cross-check is skipped; the checks before and after it still run.
    if (commandExists("bsdtar")) {
        fs::create_directory(dir / "out");
        auto extraction = runCommand(
            {"bsdtar", "-xf", (dir / "made.xar").string(), "-C", (dir / "out").string()});
        ASSERT_EQ(extraction.status, 0) << extraction.outputText;
        EXPECT_EQ(readFile(dir / "out" / "folder" / "deep" / "file.txt"), "deep file");
        EXPECT_EQ(fs::read_symlink(dir / "out" / "link"), "top");
    }
    // "../src" leads back to the same folder on disk, but it is refused by its text alone, because
    // the normalised path starts with "../".
    auto outside = runCommand(
        {xarTool(), "-cf", (dir / "bad.xar").string(), "-C", (dir / "src").string(), "../src"});
    EXPECT_NE(outside.status, 0);
    // The tool constructs its writer before it checks the path, so this also shows that a writer
    // abandoned without finish() leaves no archive behind.
    EXPECT_FALSE(fs::exists(dir / "bad.xar"));
}

TEST(XarTool, ArchivesTheContentsOfTheFolderNamedByDot) {
    TempDir dir;
    fs::create_directories(dir / "src" / "folder");
    writeFile(dir / "src" / "folder" / "file.txt", "file");
    writeFile(dir / "src" / "top", "top");
    // Run inside the folder, as "xar -cf ../out.xar ." is typed, and with paths that normalise
    // to the folder itself.
    for (const char* path : {".", "./", "folder/.."}) {
        // The archive lies beside src, not in it, so it cannot become one of its own entries.
        const fs::path archive = dir / "made.xar";
        // Removing the previous round's archive keeps a run that wrote nothing from passing on the
        // old listing.
        fs::remove(archive);
        ov::ProcessOptions run;
        run.executable = xarTool();
        run.arguments = {"-cf", archive.string(), path};
        // No -C is given, so the tool falls back to ".", which is this folder.
        run.workingDirectory = dir / "src";
        const ov::ProcessResult made = ov::runProcess(run);
        ASSERT_EQ(made.status, 0) << path << ": " << made.stderrText;
        auto listing = runCommand({xarTool(), "-tf", archive.string()});
        EXPECT_EQ(listing.outputText, "folder\nfolder/file.txt\ntop\n") << path;
    }
}

// The first four cases fail on the archive itself: not xar data, a folder, a missing file, and an
// extraction from bad data. The last two are usage errors: an unknown option, and no mode at all.
TEST(XarTool, ReportsBadInputOnStandardErrorWithNonZeroStatus) {
    TempDir dir;
    writeFile(dir / "text.pkg", "this is not an xar archive at all");
    fs::create_directory(dir / "folder.pkg");
    const std::vector<std::vector<std::string>> cases = {
        {xarTool(), "-tf", (dir / "text.pkg").string()},
        {xarTool(), "-tf", (dir / "folder.pkg").string()},
        {xarTool(), "-tf", (dir / "missing.pkg").string()},
        {xarTool(), "-xf", (dir / "text.pkg").string(), "-C", dir.path().string()},
        {xarTool(), "-q"},
        {xarTool()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto result = runCommand(cases[i]);
        EXPECT_NE(result.status, 0) << "case " << i;
        // rfind with position 0 can match only at the start, so the error output has to begin with
        // the tool's prefix.
        EXPECT_EQ(result.errorText.rfind("xar: ", 0), 0u)
            << "case " << i << ": " << result.errorText;
    }
}

} // namespace
} // namespace cw::tools
