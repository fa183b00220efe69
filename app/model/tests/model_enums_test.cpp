/*
 * Checks the enums that the model stores as text, with their conversion both ways, the order of
 * sets, menu tags and alignment names. Reading gives nullopt for a text that does not match
 * exactly, so the caller has to choose the default. The helpers that treat blank text as absent
 * are covered as well.
 */
#include "app/model/model_enums.h"

#include <gtest/gtest.h>

namespace {

using namespace cw;

TEST(ModelEnums, StoredTextsMatchExactlyAndOnlyExactly) {
    // The stored text need not be the enumerator's name: apple is stored as arm64, so the word
    // apple does not read back.
    EXPECT_EQ(fromRawValue<ProcessorArchitecture>("arm64"), ProcessorArchitecture::apple);
    EXPECT_EQ(fromRawValue<ProcessorArchitecture>("apple"), std::nullopt);
    EXPECT_EQ(rawValue(ProcessorArchitecture::apple), "arm64");
    EXPECT_EQ(fromRawValue<WindowBackgroundScaling>("toFit"), std::nullopt);
    // Here the stored text is all lower case, while startUpDisk below keeps its capitals. Changing
    // either spelling would stop texts saved earlier from matching.
    EXPECT_EQ(fromRawValue<WindowBackgroundScaling>("tofit"), WindowBackgroundScaling::toFit);
    EXPECT_EQ(fromRawValue<GatekeeperScheme>("CodeSignOnly"), std::nullopt);
    EXPECT_EQ(fromRawValue<GatekeeperScheme>(" none"), std::nullopt);
    EXPECT_EQ(fromRawValue<AllowedDestination>("startUpDisk"), AllowedDestination::startUpDisk);
    EXPECT_EQ(fromRawValue<AllowedDestination>("startupDiskOnly"),
              AllowedDestination::startupDiskOnly);
    EXPECT_EQ(fromRawValue<InstallChoiceCustomization>("Always"), std::nullopt);
}

TEST(ModelEnums, EveryCaseRoundTripsThroughItsStoredText) {
    // The argument serves only to carry the enum type. Its value is unused, so E{} need not be a
    // real case.
    auto check = [](auto tag) {
        using E = decltype(tag);
        for (E value : allCases<E>()) {
            // This also shows that the stored texts are distinct: if two cases shared one, the
            // lookup could return only one of them and the other would fail.
            EXPECT_EQ(fromRawValue<E>(rawValue(value)), value) << rawValue(value);
        }
    };
    check(GatekeeperScheme{});
    check(ProcessorArchitecture{});
    check(WindowBackgroundPosition{});
    check(WindowBackgroundScaling{});
    check(AfterInstallBehavior{});
    check(InstallChoiceCustomization{});
    check(AllowedDestination{});
    check(LocalizedContentFileIdentifier{});
}

TEST(ModelEnums, DistributionAlignmentIsTheStoredTextInLowerCase) {
    EXPECT_EQ(distributionAlignment(WindowBackgroundPosition::bottomRight), "bottomright");
    EXPECT_EQ(distributionAlignment(WindowBackgroundPosition::center), "center");
}

TEST(ModelEnums, SetsGiveTheirStoredTextsInOneStableOrder) {
    StoredSet<ProcessorArchitecture> a{ProcessorArchitecture::intel, ProcessorArchitecture::apple};
    StoredSet<ProcessorArchitecture> b{ProcessorArchitecture::apple, ProcessorArchitecture::intel};
    // Both sets hold the same values, listed in opposite orders, and both give arm64, intel.
    // Output built from them therefore does not depend on insertion order.
    EXPECT_EQ(rawValues(a), (std::vector<std::string>{"arm64", "intel"}));
    EXPECT_EQ(rawValues(a), rawValues(b));
}

TEST(ModelEnums, AfterInstallBehaviorMenuTags) {
    // The tags are not a plain count from zero: none is -1, and 0 belongs to no case.
    EXPECT_EQ(afterInstallBehaviorForTag(-1), AfterInstallBehavior::none);
    EXPECT_EQ(afterInstallBehaviorForTag(3), AfterInstallBehavior::logout);
    EXPECT_EQ(afterInstallBehaviorForTag(0), std::nullopt);
    EXPECT_EQ(afterInstallBehaviorForTag(4), std::nullopt);
    for (auto behavior : allCases<AfterInstallBehavior>()) {
        EXPECT_EQ(afterInstallBehaviorForTag(menuItemTag(behavior)), behavior);
    }
}

TEST(ModelEnums, NonBlankAndNilIfBlank) {
    struct Case {
        std::optional<std::string> text;
        std::string nonBlank;
        std::optional<std::string> nilIfBlank;
    };
    // Blank means whitespace alone, including the Unicode kinds in the last case. Other text comes
    // back untrimmed, so "  My App " keeps its outer spaces.
    const Case cases[] = {
        {"  My App ", "  My App ", "  My App "},
        {"   ", "Installer", std::nullopt},
        {std::nullopt, "Installer", std::nullopt},
        {"\t\n", "Installer", std::nullopt},
        {"", "Installer", std::nullopt},
        {" 1.0", " 1.0", " 1.0"},
        {"\xE2\x80\xA8\xC2\xA0", "Installer", std::nullopt}, // line separator, no-break space
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(nonBlank(cases[i].text, "Installer"), cases[i].nonBlank) << "case " << i;
        EXPECT_EQ(nilIfBlank(cases[i].text), cases[i].nilIfBlank) << "case " << i;
    }
}

} // namespace
