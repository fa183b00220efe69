/*
 * Checks how an application's support folder is named, located and created. Each test builds a
 * bundle from a dictionary of information values, asks for a name or path, and compares the answer
 * with a temporary folder. The fixture points XDG_DATA_HOME at that folder while a test runs, so
 * lookups in the user domain land there and not in the real data folder.
 */
#include "app/model/application_support.h"
#include "temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using cw::SearchPathDomain;

ov::Bundle bundleWith(ov::PlistValue::Dictionary info) {
    return ov::Bundle("/nowhere/X.app", "/nowhere/X.app/Contents/Resources",
                      ov::PlistValue(std::move(info)));
}

class ApplicationSupportTest : public ::testing::Test {
protected:
    // The final 1 makes setenv replace a value inherited from the environment; with 0 an existing
    // XDG_DATA_HOME would stay in force and the tests would work in that folder.
    void SetUp() override { setenv("XDG_DATA_HOME", m_folder.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
    cw::test::TempFolder m_folder;
};

TEST_F(ApplicationSupportTest, FolderNameComesFromTheInformationList) {
    auto named = bundleWith({{"CFBundleIdentifier", ov::PlistValue("com.example.tool")},
                             {"OVApplicationSupportFolderName", ov::PlistValue("Cratewright")}});
    // This form prefers OVApplicationSupportFolderName and falls back to the identifier, as the
    // plain bundle below shows. The form without the prefix gives the identifier even when both
    // keys are present.
    EXPECT_EQ(cw::ov_applicationSupportFolderName(named), "Cratewright");
    EXPECT_EQ(cw::applicationSupportFolderName(named), "com.example.tool");
    auto plain = bundleWith({{"CFBundleIdentifier", ov::PlistValue("com.example.tool")}});
    EXPECT_EQ(cw::ov_applicationSupportFolderName(plain), "com.example.tool");
    EXPECT_EQ(cw::ov_applicationSupportDirectory(SearchPathDomain::user, named),
              m_folder.path() / "Cratewright");
    EXPECT_EQ(cw::ov_applicationSupportDirectory(SearchPathDomain::system, named), std::nullopt);
    // With neither key there is no folder name, so the answer is no directory rather than the bare
    // data folder.
    EXPECT_EQ(cw::ov_applicationSupportDirectory(SearchPathDomain::user, bundleWith({})),
              std::nullopt);
}

TEST_F(ApplicationSupportTest, CreatesOnlyWhatItIsAskedFor) {
    auto bundle = bundleWith({{"OVApplicationSupportFolderName", ov::PlistValue("App")}});
    const auto folder = m_folder.path() / "App";
    struct Case {
        bool isDirectory;
        bool create;
        bool folderMade;
        bool itemMade;
    };
    // Item is made only when both flags are set: create alone makes App and leaves Item to the
    // caller, and isDirectory alone makes nothing.
    const Case cases[] = {{false, false, false, false},
                          {true, false, false, false},
                          {false, true, true, false},
                          {true, true, true, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A folder left by the previous case would hide whether this one made it.
        std::filesystem::remove_all(folder);
        auto path = cw::ov_pathInApplicationSupportDirectory(
            "Item", SearchPathDomain::user, cases[i].isDirectory, cases[i].create, bundle);
        EXPECT_EQ(path, folder / "Item") << "case " << i;
        EXPECT_EQ(std::filesystem::is_directory(folder), cases[i].folderMade) << "case " << i;
        EXPECT_EQ(std::filesystem::is_directory(folder / "Item"), cases[i].itemMade)
            << "case " << i;
    }

    auto identified = bundleWith({{"CFBundleIdentifier", ov::PlistValue("com.example")}});
    auto directory =
        cw::directoryInApplicationSupportDirectory("Sub", SearchPathDomain::user, true, identified);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.path() / "com.example/Sub"));
    auto item =
        cw::pathInApplicationSupportDirectory("Other", SearchPathDomain::user, true, identified);
    EXPECT_EQ(item, m_folder.path() / "com.example/Other");
    EXPECT_FALSE(std::filesystem::exists(*item));
}

} // namespace
