/*
 * Covers three parts of replacing a bundle: choosing the name for the old copy, exchanging the new
 * bundle into place through folder descriptors, and reading Info.plist. The first two work on real
 * folders in a HelperTestFolder, the last on strings held in memory.
 */
#include "update-helpers/installer/swap/bundle_swap.h"
#include "update-helpers/tests/helper_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

using namespace cw::update_helpers;
using namespace cw::update_helpers::test;
namespace fs = std::filesystem;

TEST(BundleSwap, OldCopyIsNamedAfterTheTrimmedVersionAndNeverOverAnotherItem) {
    HelperTestFolder folder;
    const fs::path app = folder.path() / "App.app";
    struct Case {
        std::optional<std::string> version;
        const char* expected;
    };
    // Trimming takes blanks, brackets and punctuation off the ends, so the second version becomes
    // 1.5, yet the closing parenthesis of 2.0 (123) stays. Without a version the word old is used.
    const Case cases[] = {
        {"2.0 (123)", "App (2.0 (123)).app"},
        {"  [1.5]!", "App (1.5).app"},
        {std::nullopt, "App (old).app"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oldCopyPath(app, c.version), folder.path() / c.expected);
    // Once that name is taken, a number goes in before the suffix.
    fs::create_directory(folder.path() / "App (2.0 (123)).app");
    EXPECT_EQ(oldCopyPath(app, "2.0 (123)"), folder.path() / "App (2.0 (123)) 2.app");
}

TEST(BundleSwap, TheOldBundleStaysWhenTheNewOneCannotTakeItsPlace) {
    HelperTestFolder folder;
    const fs::path marker = folder.path() / "marker";
    const fs::path old =
        folder.makeBundle(folder.path() / "Applications", "App", "100", "", marker);
    const cw::update::Descriptor applications(
        ::open((folder.path() / "Applications").c_str(), O_RDONLY | O_DIRECTORY));
    // The new bundle does not exist, so the exchange must fail with the hook set either way.
    for (const bool refuseExchange : {false, true}) {
        SwapHooks hooks;
        hooks.refuseExchange = refuseExchange;
        EXPECT_THROW(exchangeIntoPlace(applications.get(), "App.app", applications.get(),
                                       "missing.app", applications.get(), hooks),
                     SwapError);
        EXPECT_EQ(readBundleInfo(old).version, "100");
        // A count of one shows that the old bundle was not left under a second name.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "Applications"),
                                fs::directory_iterator()),
                  1);
    }
}

} // namespace

namespace {

TEST(BundleSwap, InfoPlistReadingNeverAbortsOnOddStrings) {
    using namespace std::string_literals;
    // The s suffix keeps the whole literal; as a plain C string it would end at the embedded NUL.
    // The identifier is then com.a, the NUL and b: 5 + 1 + 1 = 7 characters.
    const std::string withNul = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                "<key>CFBundleIdentifier</key><string>com.a\0b</string>"
                                "</dict></plist>"s;
    const auto info = cw::update_helpers::parseBundleInfo(withNul);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->identifier.size(), 7u);
    EXPECT_FALSE(cw::update_helpers::parseBundleInfo(std::string(2 * 1024 * 1024, ' ')));
    EXPECT_FALSE(cw::update_helpers::parseBundleInfo("<plist><array/></plist>"));
}

} // namespace
