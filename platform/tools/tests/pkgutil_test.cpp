/*
 * Runs the built pkgutil to expand packages into folders and flatten them back, then reads the
 * results with XarReader. makeProduct() writes the sample archive, and summarize() reduces an
 * archive to its paths, types and contents, so two archives can be compared whatever their layout.
 * The tests cover the round trip, failures that must leave nothing behind, replacing an existing
 * package and repeatable output. The last one checks the help text of several tools.
 */
#include "platform/pkg/tests/test_support.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"

#include <gtest/gtest.h>
#include <map>

namespace cw::tools {
namespace {

using cw::pkg::XarEntry;
using cw::pkg::XarReader;
using cw::pkg::test::commandExists;
using cw::pkg::test::readFile;
using cw::pkg::test::runCommand;
using cw::pkg::test::TempDir;
namespace fs = std::filesystem;

std::string tool(const char* name) {
    // Takes the tool from the build's output folder and not through PATH, so a pkgutil installed
    // on the system is never run instead.
    return (fs::path(CW_TOOLS_OUTPUT_DIR) / name).string();
}

// Leaves out offsets, encodings, modes and times, which are not part of what the round trip
// compares. The defaulted == is what lets whole maps be compared.
struct EntrySummary {
    cw::pkg::XarEntryType type;
    std::string contents;
    bool operator==(const EntrySummary&) const = default;
};

std::map<std::string, EntrySummary> summarize(const fs::path& archive) {
    XarReader reader = XarReader::open(archive);
    // Keyed by path, so the order of entries in the archive doesn't matter.
    std::map<std::string, EntrySummary> entries;
    for (const XarEntry& entry : reader.entries())
        entries[entry.path] = {entry.type, reader.readAll(entry)};
    return entries;
}

// A product archive shaped like productbuild's, with a component holding all four files.
void makeProduct(const fs::path& path) {
    cw::pkg::XarWriter writer(path);
    // The space in the name checks that such paths survive both directions.
    writer.addDirectory("My App.pkg", cw::pkg::XarAttributes::directory(0700));
    writer.addFile("My App.pkg/Bom", "BOMStore...");
    // Stored without compression, as the round-trip test also expects of flattened Payload and
    // Scripts entries.
    writer.addFile("My App.pkg/Payload", "gzip payload", {}, cw::pkg::XarEncoding::none);
    writer.addFile("My App.pkg/Scripts", "gzip scripts", {}, cw::pkg::XarEncoding::none);
    writer.addFile("My App.pkg/PackageInfo", "<pkg-info/>");
    writer.addFile("Resources/en.lproj/Welcome.rtf", "{\\rtf1}");
    // Added last on purpose: the corruption test damages a byte near the end of the archive and
    // counts on it belonging to this entry.
    writer.addFile("Distribution", "<installer-gui-script/>");
    writer.finish();
}

TEST(Pkgutil, ExpandThenFlattenGivesTheSameEntriesAndContents) {
    TempDir dir;
    std::vector<fs::path> packages = {dir / "product.pkg"};
    makeProduct(packages[0]);
    // If the fixtures are required but their folder is missing, the packages are added all the
    // same, so the test fails and doesn't quietly check less.
    if (fs::is_directory(cw::pkg::test::fixturesDir()) || cw::pkg::test::fixturesRequired())
        for (const char* name : {"relic-dummy.pkg", "munkitools-2.8.1.2847.pkg"})
            packages.push_back(cw::pkg::test::fixturesDir() / name);

    int index = 0;
    for (const fs::path& package : packages) {
        const fs::path expanded = dir / ("expanded" + std::to_string(index));
        // The index goes up only here, after the folder above has used it, so both names share a
        // number: expanded0 and flat0.pkg, then expanded1 and flat1.pkg.
        const fs::path flattened = dir / ("flat" + std::to_string(index++) + ".pkg");
        auto expand =
            runCommand({tool("pkgutil"), "--expand", package.string(), expanded.string()});
        ASSERT_EQ(expand.status, 0) << package << ": " << expand.outputText;
        EXPECT_TRUE(fs::is_regular_file(expanded / "Distribution")) << package;

        auto flatten =
            runCommand({tool("pkgutil"), "--flatten", expanded.string(), flattened.string()});
        ASSERT_EQ(flatten.status, 0) << package << ": " << flatten.outputText;
        EXPECT_EQ(summarize(flattened), summarize(package)) << package;

        XarReader reader = XarReader::open(flattened);
        for (const XarEntry& entry : reader.entries()) {
            if (entry.type != cw::pkg::XarEntryType::file)
                continue;
            // Compares the entry's name, not its path, so the rule holds inside any component
            // folder. Data stored as it is has the type application/octet-stream; all other files
            // must be gzipped.
            const bool stored = entry.name == "Payload" || entry.name == "Scripts";
            EXPECT_EQ(entry.data->encoding,
                      stored ? "application/octet-stream" : "application/x-gzip")
                << entry.path;
        }
        // Component data first, Distribution last in the heap.
        std::uint64_t distributionOffset = reader.find("Distribution")->data->offset;
        for (const XarEntry& entry : reader.entries()) {
            // Entries without data have no offset to compare.
            if (entry.data && entry.path != "Distribution") {
                EXPECT_LT(entry.data->offset, distributionOffset) << entry.path;
            }
        }
        // An extra check by an outside program, left out where 7zz isn't installed.
        if (commandExists("7zz")) {
            auto test = runCommand({"7zz", "t", flattened.string()});
            EXPECT_NE(test.outputText.find("Everything is Ok"), std::string::npos)
                << test.outputText;
        }
    }
}

TEST(Pkgutil, ExpandsAProductIntoComponentFolders) {
    TempDir dir;
    makeProduct(dir / "product.pkg");
    auto result = runCommand(
        {tool("pkgutil"), "--expand", (dir / "product.pkg").string(), (dir / "out").string()});
    ASSERT_EQ(result.status, 0) << result.outputText;
    // Payload and Scripts must come out as plain files: expanding opens the outer archive but
    // doesn't unpack what they hold.
    for (const char* file : {"Bom", "Payload", "Scripts", "PackageInfo"})
        EXPECT_TRUE(fs::is_regular_file(dir / "out" / "My App.pkg" / file)) << file;
    EXPECT_EQ(readFile(dir / "out" / "My App.pkg" / "Payload"), "gzip payload");
    EXPECT_EQ(readFile(dir / "out" / "Resources" / "en.lproj" / "Welcome.rtf"), "{\\rtf1}");
}

TEST(Pkgutil, FailsClearlyAndLeavesNothingBehind) {
    TempDir dir;
    makeProduct(dir / "product.pkg");
    std::string corrupt = readFile(dir / "product.pkg");
    // Flips one bit and keeps the length, so the damage shows only when the data is checked. An
    // entry added after Distribution in makeProduct() would move this byte into other data.
    corrupt[corrupt.size() - 5] ^= 1; // inside Distribution's data
    cw::pkg::test::writeFile(dir / "corrupt.pkg", corrupt);
    cw::pkg::test::writeFile(dir / "text.pkg", "not an archive");
    fs::create_directory(dir / "existing");

    // `absent` is null where there is no output path to look for; in the first case the
    // destination exists beforehand and must stay. The unknown option gets two arguments, so a
    // wrong argument count can't be the reason it fails.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* absent; // must not exist afterwards
    } cases[] = {
        {"destination exists",
         {"--expand", (dir / "product.pkg").string(), (dir / "existing").string()},
         nullptr},
        {"checksum mismatch",
         {"--expand", (dir / "corrupt.pkg").string(), (dir / "out1").string()},
         "out1"},
        {"not an archive",
         {"--expand", (dir / "text.pkg").string(), (dir / "out2").string()},
         "out2"},
        {"missing package",
         {"--expand", (dir / "none.pkg").string(), (dir / "out3").string()},
         "out3"},
        {"flatten a missing folder",
         {"--flatten", (dir / "none").string(), (dir / "f.pkg").string()},
         "f.pkg"},
        {"unknown option", {"--check-signature", "a", "b"}, nullptr},
        {"missing argument", {"--expand", (dir / "product.pkg").string()}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {tool("pkgutil")};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        auto result = runCommand(command);
        EXPECT_NE(result.status, 0) << c.what;
        EXPECT_NE(result.errorText.find("pkgutil: "), std::string::npos)
            << c.what << ": " << result.errorText;
        if (c.absent != nullptr) {
            EXPECT_FALSE(fs::exists(dir / c.absent)) << c.what;
        }
    }
    // The first case named this folder as its destination, so a file in it would mean that
    // something was unpacked before the refusal.
    EXPECT_TRUE(fs::is_empty(dir / "existing"));
    // No staging folders or temporary files either.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(Pkgutil, FlattenReplacesTheArchiveItWasExpandedFrom) {
    TempDir dir;
    makeProduct(dir / "product.pkg");
    ASSERT_EQ(runCommand({tool("pkgutil"), "--expand", (dir / "product.pkg").string(),
                          (dir / "product.pkg.expanded").string()})
                  .status,
              0);
    // The edit sets the new archive apart from the old one at the same path; without it, a flatten
    // that changed nothing would pass.
    cw::pkg::test::writeFile(dir / "product.pkg.expanded" / "Distribution", "<edited/>");
    auto result = runCommand({tool("pkgutil"), "--flatten", (dir / "product.pkg.expanded").string(),
                              (dir / "product.pkg").string()});
    ASSERT_EQ(result.status, 0) << result.outputText;
    XarReader reader = XarReader::open(dir / "product.pkg");
    EXPECT_EQ(reader.readAll(*reader.find("Distribution")), "<edited/>");
}

// Expanded files carry the time they were written; with SOURCE_DATE_EPOCH the flattened archive
// records that time instead, so flattening the same contents again gives the same bytes.
TEST(Pkgutil, FlattenWithASourceDateEpochGivesTheSameBytes) {
    TempDir dir;
    makeProduct(dir / "product.pkg");
    const std::string epoch = "SOURCE_DATE_EPOCH=1500000000";
    // Each round expands into a folder of its own, so neither the folder's name nor the times of
    // its files may find their way into the archive.
    for (const char* name : {"first.pkg", "second.pkg"}) {
        const fs::path expanded = dir / (std::string(name) + ".expanded");
        ASSERT_EQ(runCommand({tool("pkgutil"), "--expand", (dir / "product.pkg").string(),
                              expanded.string()})
                      .status,
                  0);
        // The epoch is set for the flatten step only; the expand above runs without it.
        auto result = runCommand(
            {"env", epoch, tool("pkgutil"), "--flatten", expanded.string(), (dir / name).string()});
        ASSERT_EQ(result.status, 0) << result.outputText;
    }
    // Compared with == inside EXPECT_TRUE so that a failure doesn't print both archives.
    EXPECT_TRUE(readFile(dir / "first.pkg") == readFile(dir / "second.pkg"));
    const XarReader reader = XarReader::open(dir / "first.pkg");
    // 1500000000 seconds is this moment in UTC. The creation time is written without a final Z,
    // the file times with one.
    EXPECT_NE(reader.tocXml().find("<creation-time>2017-07-14T02:40:00</creation-time>"),
              std::string::npos);
    EXPECT_NE(reader.tocXml().find("<mtime>2017-07-14T02:40:00Z</mtime>"), std::string::npos);
}

TEST(Tools, PrintUsageForHelp) {
    for (const char* name : {"xar", "pkgutil", "lipo"}) {
        // Help that was asked for is a success: status 0 and text on standard output, whereas the
        // failure cases above expect their message in the error text.
        auto result = runCommand({tool(name), "--help"});
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_NE(result.outputText.find("usage: "), std::string::npos)
            << name << ": " << result.outputText;
    }
}

} // namespace
} // namespace cw::tools
