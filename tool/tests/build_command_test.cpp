#include "app/build/cratewright_usage_statistics.h"
#include "app/model/pkg_installer.h"
#include "foundation/plist_value.h"
#include "platform/pkg/cpio_reader.h"
#include "platform/pkg/pbzx.h"
#include "tool/build_command.h"
#include "tool/tests/tool_test_support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace cw {
namespace {

using namespace tool_testing;

TEST(BuildCommandOptions, ReadLeftToRightIntoTheOverrides) {
    struct Case {
        std::vector<std::string> options;
        std::optional<CommandLineBuildParams> expected;
    };
    CommandLineBuildParams skip;
    skip.skipCodeSigningAndNotarization = true;
    CommandLineBuildParams secondIdentity;
    secondIdentity.codeSigningIdentity = "second";
    // A value that looks like an option is still the value.
    CommandLineBuildParams dashValue;
    dashValue.codeSigningIdentity = "-notarizationTeamID";
    dashValue.notarizationKeyID = "K";
    CommandLineBuildParams all;
    all.skipCodeSigningAndNotarization = true;
    all.codeSigningIdentity = "I";
    all.notarizationAppleID = "A";
    all.notarizationPassword = "P";
    all.notarizationTeamID = "T";
    all.notarizationIssuerID = "S";
    all.notarizationKeyID = "K";
    all.notarizationKeyFilePath = "F";
    all.notarizationKeychainProfileName = "N";
    all.notarizationKeychainPath = "";

    const Case cases[] = {
        {{}, CommandLineBuildParams{}},
        {{"-skipSigningAndNotarization"}, skip},
        {{"-identity", "first", "-identity", "second"}, secondIdentity},
        {{"-identity", "-notarizationTeamID", "-notarizationKeyID", "K"}, dashValue},
        {{"-skipSigningAndNotarization",
          "-identity",
          "I",
          "-notarizationAppleID",
          "A",
          "-notarizationPassword",
          "P",
          "-notarizationTeamID",
          "T",
          "-notarizationIssuerID",
          "S",
          "-notarizationKeyID",
          "K",
          "-notarizationKeyFilePath",
          "F",
          "-notarizationKeychainProfileName",
          "N",
          "-notarizationKeychainPath",
          "",
          "-skipSigningAndNotarization"},
         all},
        {{"-identity"}, std::nullopt},
        {{"-skipSigningAndNotarization", "-notarizationKeychainPath"}, std::nullopt},
        {{"-identity", "I", "stray"}, std::nullopt},
        {{"--identity", "I"}, std::nullopt},
        {{"-Identity", "I"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& option : c.options) {
            label += "[" + option + "]";
        }
        EXPECT_EQ(parseBuildOptions(c.options), c.expected) << label;
    }
}

// The week records stored in the application's domain of `home`.
nlohmann::json storedWeeklyStats(const ToolHome& home) {
    const fs::path file = home.configFolder() / "com.orvanegroup.cratewright.plist";
    if (!fs::exists(file)) {
        return nullptr;
    }
    ov::PlistValue domain = ov::readPlistFile(file);
    const ov::PlistValue* value = domain.find("weeklyStats");
    if (value == nullptr || !value->isData()) {
        return nullptr;
    }
    return nlohmann::json::parse(value->asData().begin(), value->asData().end());
}

void storeWeeklyStats(const ToolHome& home, const std::string& json) {
    ov::PlistValue::Dictionary domain;
    domain["weeklyStats"] = ov::PlistValue(ov::PlistValue::Data(json.begin(), json.end()));
    domain["otherSetting"] = ov::PlistValue("kept");
    writeFile(home.configFolder() / "com.orvanegroup.cratewright.plist",
              ov::writeXmlPlist(ov::PlistValue(domain)));
}

class BuildCommand : public ::testing::Test {
protected:
    ov::ProcessResult run(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {}) {
        return runTool(m_home, arguments, m_dir.path(), environment);
    }

    TempDir m_dir;
    ToolHome m_home{m_dir / "home-root"};
};

TEST_F(BuildCommand, DoneBuildsAddOneToTheWeekInTheApplicationsDomain) {
    ASSERT_EQ(run({"create", "Counted.cratewright"}).status, 0);
    const std::string week = std::to_string(CratewrightUsageStatistics::currentWeekKey());
    storeWeeklyStats(m_home, R"({"202001":{"numberOfPackagesBuilt":7},")" + week +
                                 R"(":{"numberOfPackagesBuilt":4}})");

    ov::ProcessResult first =
        run({"build", "Counted.cratewright", "one.pkg", "-skipSigningAndNotarization"});
    ASSERT_EQ(first.status, 0) << first.stdoutText;
    // Without a command word, with the document path first.
    ov::ProcessResult second =
        run({"Counted.cratewright", "two.pkg", "-skipSigningAndNotarization"});
    ASSERT_EQ(second.status, 0) << second.stdoutText;
    EXPECT_NE(second.stdoutText.find("Build Succeeded"), std::string::npos);

    nlohmann::json stats = storedWeeklyStats(m_home);
    EXPECT_EQ(stats[week]["numberOfPackagesBuilt"], 6);
    EXPECT_EQ(stats["202001"]["numberOfPackagesBuilt"], 7);
    // Only the application's domain is written, and its other values stay.
    ov::PlistValue domain =
        ov::readPlistFile(m_home.configFolder() / "com.orvanegroup.cratewright.plist");
    EXPECT_EQ(domain["otherSetting"].asString(), "kept");
    EXPECT_FALSE(fs::exists(m_home.configFolder() / "com.orvanegroup.cratewright.tool.plist"));
}

TEST_F(BuildCommand, UnreadableStatisticsStartTheWeekAgain) {
    ASSERT_EQ(run({"create", "Counted.cratewright"}).status, 0);
    storeWeeklyStats(m_home, R"({"not a week":{"numberOfPackagesBuilt":3}})");
    ASSERT_EQ(run({"Counted.cratewright", "one.pkg", "-skipSigningAndNotarization"}).status, 0);
    const std::string week = std::to_string(CratewrightUsageStatistics::currentWeekKey());
    EXPECT_EQ(storedWeeklyStats(m_home),
              nlohmann::json::parse(R"({")" + week + R"(":{"numberOfPackagesBuilt":1}})"));
}

TEST_F(BuildCommand, FailingComponentPackageEndsWithSixAndCountsNothing) {
    const fs::path fakeTools = m_dir / "fake-tools";
    writeFile(fakeTools / "pkgbuild",
              "#!/bin/sh\necho 'pkgbuild: cannot write the package'\nexit 1\n", 0700);
    ASSERT_EQ(run({"create", "--package-name", "Broken", "Broken.cratewright"}).status, 0);
    storeWeeklyStats(m_home, R"({"202001":{"numberOfPackagesBuilt":7}})");

    ov::ProcessResult result =
        run({"build", "Broken.cratewright", "broken.pkg", "-skipSigningAndNotarization"},
            {{"CRATEWRIGHT_TOOLS_DIR", fakeTools.string()}});
    EXPECT_EQ(result.status, 6);
    EXPECT_NE(result.stdoutText.find("pkgbuild: cannot write the package"), std::string::npos);
    EXPECT_NE(result.stdoutText.find("### The build failed."), std::string::npos)
        << result.stdoutText;
    EXPECT_NE(result.stdoutText.find("Building the component package \"Package\" failed."),
              std::string::npos)
        << result.stdoutText;
    EXPECT_NE(result.stdoutText.find("### Build Failed"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "broken.pkg"));
    EXPECT_EQ(storedWeeklyStats(m_home),
              nlohmann::json::parse(R"({"202001":{"numberOfPackagesBuilt":7}})"));
}

TEST_F(BuildCommand, SigningMessagesNameTheToolsOwnOptions) {
    ASSERT_EQ(run({"create", "Plain.cratewright"}).status, 0);
    // A scheme of "none" keeps the package unsigned, and says why the identity went unused.
    ov::ProcessResult unsigned_ =
        run({"build", "Plain.cratewright", "plain.pkg", "-identity", "Somebody"});
    ASSERT_EQ(unsigned_.status, 0) << unsigned_.stdoutText;
    EXPECT_NE(unsigned_.stdoutText.find("Not code signing.\nThe identity given with -identity is "
                                        "ignored: the installer's code signing scheme is "
                                        "\"none\"."),
              std::string::npos)
        << unsigned_.stdoutText;

    // Signing asked for without an identity: the log and standard error name -identity, not the
    // signing tool's own option.
    nlohmann::json document = nlohmann::json::parse(readFile(m_dir / "Plain.cratewright"));
    document["installer"]["gatekeeperScheme"] = "codeSignOnly";
    writeFile(m_dir / "Signing.cratewright", document.dump());
    ov::ProcessResult failed = run({"build", "Signing.cratewright", "signing.pkg"});
    EXPECT_EQ(failed.status, 6);
    EXPECT_NE(failed.stdoutText.find("give one to the command-line tool with -identity"),
              std::string::npos)
        << failed.stdoutText;
    EXPECT_EQ(failed.stdoutText.find("--sign "), std::string::npos) << "only in the command line";
    EXPECT_EQ(failed.stderrText, "The build failed.\nBuilding the installer package failed.\n"
                                 "productsign: error: no signing identity given\n");
}

// The names of the component packages that the product's Distribution refers to.
std::set<std::string> distributionPackageNames(const fs::path& distribution) {
    const std::string text = readFile(distribution);
    std::set<std::string> names;
    const std::regex pkgRef(R"(<pkg-ref[^>]*>\s*#([^<\s]+)\s*</pkg-ref>)");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pkgRef);
         match != std::sregex_iterator(); ++match) {
        names.insert((*match)[1].str());
    }
    return names;
}

std::set<std::string> componentFolders(const fs::path& expanded) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(expanded)) {
        if (entry.is_directory() && entry.path().extension() == ".pkg") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

ov::ProcessResult runCommand(const std::string& executable, std::vector<std::string> arguments) {
    ov::ProcessOptions options;
    options.executable = executable;
    options.arguments = std::move(arguments);
    return ov::runProcess(options);
}

// The Payload's entries of a component inside an expanded product, by path.
std::map<std::string, pkg::CpioEntry> payloadEntries(const fs::path& payload) {
    const std::string stored = readFile(payload);
    std::string cpio;
    std::size_t at = 0;
    const pkg::ByteReader storedBytes = [&](char* buffer, std::size_t size) {
        const std::size_t count = std::min(size, stored.size() - at);
        std::memcpy(buffer, stored.data() + at, count);
        at += count;
        return count;
    };
    pkg::pbzxDecompress(storedBytes, [&](std::string_view bytes) { cpio.append(bytes); });
    std::size_t read = 0;
    pkg::CpioReader reader([&](char* buffer, std::size_t size) {
        const std::size_t count = std::min(size, cpio.size() - read);
        std::memcpy(buffer, cpio.data() + read, count);
        read += count;
        return count;
    });
    std::map<std::string, pkg::CpioEntry> entries;
    while (std::optional<pkg::CpioEntry> entry = reader.next()) {
        entries[entry->path] = *entry;
    }
    return entries;
}

// With SOURCE_DATE_EPOCH set, building the same document twice gives the same bytes, and the
// installed files carry their sources' times, not the build's.
TEST_F(BuildCommand, TheExampleBuildsToTheSameBytesWithASourceDateEpoch) {
    const fs::path example = fs::path(CW_SOURCE_DIR) / "examples/Hello";
    // The newest source's time, as a build from a checkout would set it: every source keeps its
    // time, and what the build itself makes (folders, the scripts' copies) takes this one.
    std::int64_t newest = 0;
    for (const auto& entry : fs::recursive_directory_iterator(example)) {
        struct stat info {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0) << entry.path();
        newest = std::max<std::int64_t>(newest, info.st_mtime);
    }
    const std::string epoch = std::to_string(newest);
    for (const char* name : {"first.pkg", "second.pkg"}) {
        ov::ProcessResult build = run({"build", (example / "Hello.cratewright").string(), name,
                                       "-skipSigningAndNotarization"},
                                      {{"SOURCE_DATE_EPOCH", epoch}});
        ASSERT_EQ(build.status, 0) << build.stdoutText;
    }
    EXPECT_TRUE(readFile(m_dir / "first.pkg") == readFile(m_dir / "second.pkg"));

    const fs::path expanded = m_dir / "expanded";
    ov::ProcessResult expand =
        runCommand((fs::path(CW_TOOLS_OUTPUT_DIR) / "pkgutil").string(),
                   {"--expand", (m_dir / "first.pkg").string(), expanded.string()});
    ASSERT_EQ(expand.status, 0) << expand.stderrText;
    const auto entries = payloadEntries(expanded / "Hello-App.pkg/Payload");
    for (const char* path : {"Hello.app", "Hello.app/Contents", "Hello.app/Contents/Info.plist",
                             "Hello.app/Contents/MacOS/Hello"}) {
        struct stat source {};
        ASSERT_EQ(::lstat((example / "payload" / path).c_str(), &source), 0) << path;
        const auto entry = entries.find(std::string("./Applications/") + path);
        ASSERT_NE(entry, entries.end()) << path;
        EXPECT_EQ(entry->second.modificationTime, source.st_mtime) << path;
        EXPECT_EQ(entry->second.mode & 07777, source.st_mode & 07777) << path;
    }
}

TEST_F(BuildCommand, CreatedAndExampleDocumentsBuildIntoReadableProducts) {
    // The product reaches the destination in the signing step, also when signing is skipped.
    ASSERT_EQ(run({"create", "--package-name", "Fresh Start", "Fresh.cratewright"}).status, 0);
    ASSERT_EQ(run({"info", "--package-name", "Fresh.cratewright"}).stdoutText, "Fresh Start.pkg\n");

    struct Product {
        fs::path document;
        std::string destination;
        std::set<std::string> components;
    };
    const Product products[] = {
        {m_dir / "Fresh.cratewright", "Fresh Start.pkg", {"Package.pkg"}},
        {fs::path(CW_SOURCE_DIR) / "examples/Hello/Hello.cratewright",
         "Hello.pkg",
         {"Hello-App.pkg", "Hello-Command.pkg"}},
    };
    for (const Product& product : products) {
        SCOPED_TRACE(product.destination);
        ov::ProcessResult build = run({"build", product.document.string(), product.destination,
                                       "-skipSigningAndNotarization"});
        ASSERT_EQ(build.status, 0) << build.stdoutText;
        const fs::path package = m_dir / product.destination;
        ASSERT_TRUE(fs::is_regular_file(package));

        // Independent readers see a xar archive with the Distribution and each component.
        ov::ProcessResult listing = runCommand("/usr/bin/bsdtar", {"-tf", package.string()});
        ASSERT_EQ(listing.status, 0) << listing.stderrText;
        EXPECT_NE(listing.stdoutText.find("Distribution"), std::string::npos);
        ov::ProcessResult sevenZip = runCommand("/usr/bin/7zz", {"l", package.string()});
        EXPECT_EQ(sevenZip.status, 0) << sevenZip.stdoutText;

        const fs::path expanded = m_dir / (product.destination + "-expanded");
        ov::ProcessResult expand = runCommand((fs::path(CW_TOOLS_OUTPUT_DIR) / "pkgutil").string(),
                                              {"--expand", package.string(), expanded.string()});
        ASSERT_EQ(expand.status, 0) << expand.stdoutText << expand.stderrText;
        EXPECT_EQ(componentFolders(expanded), product.components);
        EXPECT_EQ(distributionPackageNames(expanded / "Distribution"), product.components);
        for (const std::string& component : product.components) {
            EXPECT_TRUE(fs::is_regular_file(expanded / component / "Payload")) << component;
            EXPECT_TRUE(fs::is_regular_file(expanded / component / "Bom")) << component;
        }
    }
}

} // namespace
} // namespace cw
