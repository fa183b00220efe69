/*
 * Checks the figures and the XML of a component package's PackageInfo. The tally test is table
 * driven: each case feeds a fresh PayloadTally with the root folder and then the listed entries,
 * and compares the file count and kilobytes. The XML test fills one PackageInfo, looks for exact
 * fragments in the text it writes, and parses that same text back. Two documents that the parser
 * must refuse close the test.
 */
#include "platform/pkg/package_info.h"
#include "platform/pkg/pkg_error.h"

#include <gtest/gtest.h>

namespace {

using cw::pkg::BomEntryType;
using cw::pkg::PackageInfo;
using cw::pkg::PayloadTally;

TEST(PayloadTally, CountsFilesAndKilobytesByTheBlockRule) {
    struct Path {
        BomEntryType type;
        std::uint64_t size;
    };
    const struct {
        const char* name;
        std::vector<Path> paths; // after the root
        std::uint64_t files;
        // Sizes count in 512-byte blocks, and the total is rounded up to kilobytes once. So 1025
        // bytes take three blocks, 1536 bytes, which give 2. The folder with two files also gives
        // 2; rounding each entry by itself would give 3.
        std::uint64_t kbytes;
    } cases[] = {
        {"root only", {}, 1, 0},
        {"one folder", {{BomEntryType::directory, 0}}, 2, 1},
        {"empty file", {{BomEntryType::file, 0}}, 2, 0},
        {"one byte", {{BomEntryType::file, 1}}, 2, 1},
        {"exactly one block", {{BomEntryType::file, 512}}, 2, 1},
        {"one block and a byte", {{BomEntryType::file, 513}}, 2, 1},
        {"three blocks round up", {{BomEntryType::file, 1025}}, 2, 2},
        {"symlink of 10 bytes", {{BomEntryType::symlink, 10}}, 2, 1},
        {"folder with two files",
         {{BomEntryType::directory, 0}, {BomEntryType::file, 1}, {BomEntryType::file, 1}},
         4,
         2},
        {"large file", {{BomEntryType::file, std::uint64_t{5} << 30}}, 2, std::uint64_t{5} << 20},
    };
    for (const auto& c : cases) {
        PayloadTally tally;
        // The root is flagged because it counts as a file but adds no kilobytes, while an ordinary
        // folder adds 1.
        tally.add(BomEntryType::directory, 0, true);
        for (const Path& p : c.paths)
            tally.add(p.type, p.size);
        EXPECT_EQ(tally.numberOfFiles(), c.files) << c.name;
        EXPECT_EQ(tally.installKBytes(), c.kbytes) << c.name;
    }
}

TEST(PackageInfo, WritesEscapedAttributesAndReadsItsFiguresBack) {
    PackageInfo info;
    info.identifier = "com.example.\"quoted\"&more";
    info.version = "1.0";
    info.generatorVersion = "test";
    info.minimumSystemVersion = "10.15.0";
    info.numberOfFiles = 12;
    info.installKBytes = 345;
    cw::pkg::PackageBundle strict;
    strict.path = "./Applications/A & B.app";
    strict.identifier = "com.example.ab";
    strict.strictIdentifier = true;
    strict.overwriteAction = "update";
    info.bundles.push_back(strict);
    info.hasPostinstall = true;

    const std::string xml = info.xml();
    EXPECT_NE(xml.find(R"(identifier="com.example.&quot;quoted&quot;&amp;more")"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find(R"(path="./Applications/A &amp; B.app")"), std::string::npos) << xml;
    // The update action puts the bundle's id inside update-bundle, and the upgrade-bundle element
    // checked below stays empty.
    EXPECT_NE(xml.find("<update-bundle>\n        <bundle id=\"com.example.ab\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<upgrade-bundle/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<postinstall file=\"./postinstall\"/>"), std::string::npos) << xml;
    // Only hasPostinstall was set, so the word must not turn up anywhere in the text.
    EXPECT_EQ(xml.find("preinstall"), std::string::npos) << xml;

    const PackageInfo back = PackageInfo::fromXml(xml);
    EXPECT_EQ(back.identifier, info.identifier);
    EXPECT_EQ(back.version, "1.0");
    EXPECT_EQ(back.numberOfFiles, 12u);
    EXPECT_EQ(back.installKBytes, 345u);

    // A wrong root element and a count that is not a number must both throw, rather than yield
    // default figures.
    EXPECT_THROW((void)PackageInfo::fromXml("<not-pkg-info/>"), cw::pkg::PkgError);
    EXPECT_THROW((void)PackageInfo::fromXml("<pkg-info><payload installKBytes=\"x\"/></pkg-info>"),
                 cw::pkg::PkgError);
}

} // namespace
