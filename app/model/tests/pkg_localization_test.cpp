/*
 * Checks the parsing of the tab-separated language catalogue, its lookup by code and its list
 * sorted by name. Small texts passed to the constructor cover the line rules, and the last case
 * reads the shared catalogue.
 */
#include "app/model/pkg_localization.h"

#include <gtest/gtest.h>

namespace {

using cw::PkgLocalization;

TEST(PkgLocalization, ReadsCodesRegionsAndExtraFields) {
    // Fields are code, region, name and native name; a fifth is ignored. An empty region and "__"
    // both mean none. Lines with too few fields are skipped, a carriage return before the line
    // break is dropped, and E2 80 A8 (U+2028) ends a line too, so "en" gets its own entry.
    PkgLocalization catalogue("de\t\tGerman\tDeutsch\n"
                              "de\tCH\tGerman (Switzerland)\tDeutsch (Schweiz)\textra\n"
                              "fr\t__\tFrench\tFrançais\r\n"
                              "short\tline\n"
                              "\n"
                              "zh\tHK\tChinese (Hong Kong)\t中文\xE2\x80\xA8"
                              "en\t\tEnglish\tEnglish");
    // The five are de, de_CH, fr, zh_HK and en.
    ASSERT_EQ(catalogue.localizationsByCode.size(), 5u);
    EXPECT_EQ(catalogue.localizationsByCode.at("de").region, std::nullopt);
    EXPECT_EQ(catalogue.localizationsByCode.at("fr").region, std::nullopt);
    EXPECT_EQ(catalogue.localizationsByCode.at("fr").nativeName, "Français");
    EXPECT_EQ(catalogue.localizationsByCode.at("de_CH").nativeName, "Deutsch (Schweiz)");
    EXPECT_EQ(catalogue.localizationsByCode.at("zh_HK").nativeName, "中文");
    EXPECT_TRUE(catalogue.localizationsByCode.contains("en"));
    EXPECT_EQ(catalogue.name("de_CH"), "German (Switzerland)");
    // An unknown code is returned as its own name, and case matters, so "DE" does not find "de".
    EXPECT_EQ(catalogue.name("xx"), "xx");
    EXPECT_EQ(catalogue.name("DE"), "DE");
}

TEST(PkgLocalization, LaterLinesReplaceEarlierOnesAndTheListSortsByName) {
    PkgLocalization catalogue("en\t\tEnglish\tEnglish\n"
                              "ar\t\tArabic\tالعربية\n"
                              "xx\t\tlowercase first\tx\n"
                              "zh\t\tChinese\t中文\n"
                              "en\t\tEnglish (second)\tEnglish\n");
    // The second "en" line replaces the first, so the list below has four names from five lines.
    EXPECT_EQ(catalogue.name("en"), "English (second)");
    std::vector<std::string> names;
    for (const auto& entry : catalogue.localizations) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Arabic", "Chinese", "English (second)",
                                               "lowercase first"}));
}

TEST(PkgLocalization, SharedCatalogueComesFromTheCompiledInTable) {
    const PkgLocalization& shared = PkgLocalization::shared();
    EXPECT_EQ(&shared, &PkgLocalization::shared());
    EXPECT_GT(shared.localizations.size(), 20u);
    EXPECT_EQ(shared.name("de"), "German");
    EXPECT_EQ(shared.name("en_US"), "English (United States)");
    EXPECT_EQ(shared.localizations.size(), shared.localizationsByCode.size());
}

} // namespace
