/*
 * Checks how a Bundle finds its Info.plist and resources and how it answers lookups. Tests that
 * need files write small .app trees into the fixture's temporary folder and open them with
 * Bundle::atPath(); the lookup table hands its dictionaries straight to the constructor instead.
 * The language test steers the choice of localized dictionary through LC_ALL, which is state of
 * the whole process.
 */
#include "foundation/bundle.h"
#include "foundation/tests/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ov::Bundle;
using ov::PlistValue;

namespace {

class BundleTest : public ::testing::Test {
protected:
    static void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // Binary mode keeps binary plists byte for byte. The temporary stream closes at the end of
        // the statement, so the file is complete before a test reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    ov::test::TempFolder m_folder{"bundle"};
    fs::path m_dir = m_folder.path();
};

TEST_F(BundleTest, MainBundleCarriesTheCompiledInInfoPlist) {
    // The expected values repeat those of this test program's own Info.plist, so both must change
    // together.
    const Bundle& main = Bundle::main();
    EXPECT_EQ(main.bundleIdentifier(), "com.orvanegroup.foundation-tests");
    EXPECT_EQ(main.bundleVersion(), "42");
    EXPECT_EQ(main.bundleShortVersion(), "1.2");
    EXPECT_EQ(main.bundleDisplayName(), "Foundation Tests");
    ASSERT_NE(main.objectForInfoDictionaryKey("CFBundleName"), nullptr);
    // Here Resources lies directly under the bundle path, while the .app bundles below have it
    // under Contents.
    EXPECT_EQ(main.resourcesPath(), main.bundlePath() / "Resources");
}

TEST_F(BundleTest, ReadsAnotherBundlesInfoPlistInXmlOrBinary) {
    const PlistValue info(PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.App"},
                                                 {"CFBundleVersion", "7"}});
    // Both files hold the same dictionary under the same file name, so the reader can tell the
    // format only from the bytes.
    write(m_dir / "Xml.app/Contents/Info.plist", ov::writeXmlPlist(info));
    write(m_dir / "Binary.app/Contents/Info.plist", ov::writeBinaryPlist(info));
    for (const char* name : {"Xml.app", "Binary.app"}) {
        const Bundle bundle = Bundle::atPath(m_dir / name);
        EXPECT_EQ(bundle.bundleIdentifier(), "com.example.App") << name;
        EXPECT_EQ(bundle.bundleVersion(), "7") << name;
        EXPECT_EQ(bundle.resourcesPath(), m_dir / name / "Contents/Resources") << name;
    }
}

TEST_F(BundleTest, BadInfoPlistErrorsNameTheFile) {
    // Four ways to fail: XML that breaks off, a root that is an array, a Contents folder without
    // the file, and no bundle at all. The error must name the Info.plist path in each of them,
    // even where nothing exists there.
    write(m_dir / "Broken.app/Contents/Info.plist", "<plist><dict><key>x");
    write(m_dir / "Array.app/Contents/Info.plist", ov::writeXmlPlist(PlistValue::Array{1}));
    fs::create_directories(m_dir / "Empty.app/Contents");
    for (const char* name : {"Broken.app", "Array.app", "Empty.app", "Missing.app"}) {
        const fs::path infoPath = m_dir / name / "Contents/Info.plist";
        try {
            (void)Bundle::atPath(m_dir / name);
            ADD_FAILURE() << name;
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.subject(), infoPath.string()) << name;
        }
    }
}

TEST_F(BundleTest, VersionAndNameLookupsFollowTheirDictionaries) {
    using D = PlistValue::Dictionary;
    // The short version is looked up in the localized dictionary first and then in the plain one,
    // and a key that is present ends the search: the number 4 gives nullopt, not "4.0". The
    // display name comes from the plain dictionary, so "Lokal" is passed over, and CFBundleName is
    // used only when CFBundleDisplayName is absent.
    struct Case {
        const char* name;
        D info;
        PlistValue localized;
        std::optional<std::string> shortVersion, displayName;
    } cases[] = {
        {"localized short version wins",
         D{{"CFBundleShortVersionString", "1.0"}, {"CFBundleDisplayName", "Plain"}},
         PlistValue(D{{"CFBundleShortVersionString", "1.0-de"}, {"CFBundleDisplayName", "Lokal"}}),
         "1.0-de", "Plain"},
        {"no localized dictionary", D{{"CFBundleShortVersionString", "2.0"}}, PlistValue(), "2.0",
         std::nullopt},
        {"localized lacks the key", D{{"CFBundleShortVersionString", "3.0"}},
         PlistValue(D{{"Other", "x"}}), "3.0", std::nullopt},
        {"present non-text value ends the search", D{{"CFBundleShortVersionString", "4.0"}},
         PlistValue(D{{"CFBundleShortVersionString", 4}}), std::nullopt, std::nullopt},
        {"display name falls back to bundle name", D{{"CFBundleName", "Name"}}, PlistValue(),
         std::nullopt, "Name"},
        {"non-text display name does not fall back",
         D{{"CFBundleDisplayName", true}, {"CFBundleName", "Name"}}, PlistValue(), std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const Bundle bundle(m_dir, m_dir, PlistValue(c.info), c.localized);
        EXPECT_EQ(bundle.bundleShortVersion(), c.shortVersion) << c.name;
        EXPECT_EQ(bundle.bundleDisplayName(), c.displayName) << c.name;
    }
}

TEST_F(BundleTest, LocalizedDictionaryComesFromTheUsersLanguage) {
    const PlistValue info(PlistValue::Dictionary{{"CFBundleShortVersionString", "1.0"}});
    write(m_dir / "L.app/Contents/Info.plist", ov::writeXmlPlist(info));
    // The strings file is written as a binary plist, so this also covers reading that format for
    // localized text.
    write(m_dir / "L.app/Contents/Resources/de.lproj/InfoPlist.strings",
          ov::writeBinaryPlist(PlistValue::Dictionary{{"CFBundleShortVersionString", "1,0"}}));
    ::setenv("LC_ALL", "de_CH.UTF-8", 1);
    // "de_CH.UTF-8" has to find de.lproj, so region and character set must not prevent the match.
    EXPECT_EQ(Bundle::atPath(m_dir / "L.app").bundleShortVersion(), "1,0");
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    // There is no fr.lproj, so the plain Info.plist answers. The bundle is opened again because
    // the language has changed.
    EXPECT_EQ(Bundle::atPath(m_dir / "L.app").bundleShortVersion(), "1.0");
    ::unsetenv("LC_ALL");
}

} // namespace

namespace {

// The match is exact: case counts, as "APP" and "prefpane" show, and the extension comes without
// its dot.
TEST(Bundle, KnowsTheVersionCheckedBundleExtensions) {
    for (const char* extension : {"app", "framework", "kext", "prefPane", "xpc", "plugin"})
        EXPECT_TRUE(ov::isBundleExtension(extension)) << extension;
    for (const char* extension : {"", "APP", "prefpane", "pkg", "txt", ".app"})
        EXPECT_FALSE(ov::isBundleExtension(extension)) << extension;
}

} // namespace
