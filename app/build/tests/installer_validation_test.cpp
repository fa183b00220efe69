#include "app/build/build_error.h"
#include "build_test_support.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

using namespace testing_support;

const std::string kStepBanner =
    std::string(55, '-') + "\n- Validating Installer\n" + std::string(55, '-') + "\n";

// The lines the step wrote after its banner, and whether it threw a validation error.
struct Outcome {
    std::string lines;
    bool failed = false;
};

Outcome validate(const std::shared_ptr<PkgInstaller>& installer) {
    TempDir tmp;
    TempDir out;
    auto log = quietLog();
    auto operation = operationFor(installer, tmp.path(), log, out / "Demo.pkg");
    Outcome outcome;
    try {
        operation->validateInstaller();
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::validationError);
        outcome.failed = true;
    }
    std::string text = log->output();
    EXPECT_EQ(text.rfind(kStepBanner, 0), 0u) << text;
    outcome.lines = text.substr(std::min(text.size(), kStepBanner.size()));
    // Nothing is written to disk before the checks pass.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    return outcome;
}

PkgInstaller::LocalizedContentFile
contentSet(LocalizedContentFileIdentifier identifier,
           const std::vector<std::pair<std::string, PkgFileReference>>& files) {
    PkgInstaller::LocalizedContentFile set(identifier);
    for (const auto& [locale, reference] : files) {
        set.locales.insert(locale);
        set.fileByLocale[locale] = reference;
    }
    return set;
}

PkgFileReference file(const std::string& path) {
    return PkgFileReference(path, "/project");
}

TEST(BuildValidation, ChecksTheNameAndTheContentSets) {
    struct Case {
        const char* name;
        std::string installerName;
        std::vector<PkgInstaller::LocalizedContentFile> sets;
        std::string lines;
        bool failed;
    };
    using Id = LocalizedContentFileIdentifier;
    const std::vector<Case> cases = {
        {"empty name", "", {}, "\u2022 You must set a name for the installer package.\n", true},
        {"a name of one space passes", " ", {}, "No issues.\nDone\n", false},
        {"a set without documents is no issue",
         "Demo",
         {contentSet(Id::readme, {})},
         "No issues.\nDone\n",
         false},
        {"the example of a failing log",
         "",
         {contentSet(Id::welcome, {{"en", file("Welcome.rtf")}, {"fr", file("Bienvenue.html")}})},
         "\u2022 You must set a name for the installer package.\n"
         "\u2022 For Welcome, was expecting file of type rtf but [fr] has a file of type html\n"
         "\u2022 All of the localized files for Welcome need to have the same file type.\n",
         true},
        {"upper-case extension of the expected type passes",
         "Demo",
         {contentSet(Id::license, {{"en", file("License.rtf")}, {"fr", file("Licence.RTF")}})},
         "No issues.\nDone\n",
         false},
        // Every document is copied under the type's preferred extension.
        {"another extension of the type passes, alone or beside the preferred one",
         "Demo",
         {contentSet(Id::readme, {{"en", file("ReadMe.htm")}}),
          contentSet(Id::license, {{"en", file("License.html")}, {"fr", file("Licence.HTM")}})},
         "No issues.\nDone\n",
         false},
        {"PDF and Markdown documents have a type",
         "Demo",
         {contentSet(Id::license, {{"en", file("License.pdf")}, {"fr", file("Licence.PDF")}}),
          contentSet(Id::readme, {{"en", file("ReadMe.md")}, {"fr", file("LisezMoi.markdown")}})},
         "No issues.\nDone\n",
         false},
        {"an extension no type claims cannot be judged",
         "Demo",
         {contentSet(Id::license, {{"en", file("License.doc")}})},
         "\u2022 Could not determine the expected file type for License.\n",
         true},
        {"two of three differ: two issues, then the summary",
         "Demo",
         {contentSet(Id::welcome,
                     {{"de", file("a.rtf")}, {"en", file("b.txt")}, {"fr", file("c.html")}})},
         "\u2022 For Welcome, was expecting file of type rtf but [en] has a file of type txt\n"
         "\u2022 For Welcome, was expecting file of type rtf but [fr] has a file of type html\n"
         "\u2022 All of the localized files for Welcome need to have the same file type.\n",
         true},
        {"a type that cannot be determined stops the set's comparison",
         "Demo",
         {contentSet(Id::conclusion, {{"en", file("Conclusion")}, {"fr", file("Fin.html")}})},
         "\u2022 Could not determine the expected file type for Conclusion.\n",
         true},
        {"a document that does not resolve is skipped",
         "Demo",
         {contentSet(Id::welcome, {{"de", file("a.rtf")},
                                   {"en", PkgFileReference(std::string("b.html"))},
                                   {"fr", file("c.html")}})},
         "\u2022 For Welcome, was expecting file of type rtf but [fr] has a file of type html\n"
         "\u2022 All of the localized files for Welcome need to have the same file type.\n",
         true},
        {"issues come in the order name, welcome, read-me, licence, conclusion",
         "",
         {contentSet(Id::conclusion, {{"en", file("x")}}),
          contentSet(Id::welcome, {{"en", file("y")}}),
          contentSet(Id::license, {{"en", file("z")}}),
          contentSet(Id::readme, {{"en", file("w")}})},
         "\u2022 You must set a name for the installer package.\n"
         "\u2022 Could not determine the expected file type for Welcome.\n"
         "\u2022 Could not determine the expected file type for ReadMe.\n"
         "\u2022 Could not determine the expected file type for License.\n"
         "\u2022 Could not determine the expected file type for Conclusion.\n",
         true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto installer = installerWith({component("aaaaaaaaaa", "Package")});
        installer->setName(cases[i].installerName);
        for (const auto& set : cases[i].sets) {
            switch (set.identifier) {
            case Id::welcome:
                installer->welcomeContent = set;
                break;
            case Id::readme:
                installer->readmeContent = set;
                break;
            case Id::license:
                installer->licenseContent = set;
                break;
            case Id::conclusion:
                installer->conclusionContent = set;
                break;
            }
        }
        Outcome outcome = validate(installer);
        EXPECT_EQ(outcome.lines, cases[i].lines) << "case " << i << ": " << cases[i].name;
        EXPECT_EQ(outcome.failed, cases[i].failed) << "case " << i << ": " << cases[i].name;
    }
}

TEST(BuildValidation, RefusesNamesThatWouldLeaveTheirFolders) {
    auto installer =
        installerWith({component("../../etc0", "Tool"), component("bbbbbbbbbb", "../Escape"),
                       component("cccccccccc", std::string("nul\0name", 8)), component("", "")});
    installer->setUid("Not/A-Uid");
    installer->welcomeContent =
        contentSet(LocalizedContentFileIdentifier::welcome, {{"../en", file("Welcome.rtf")}});
    installer->licenseContent =
        contentSet(LocalizedContentFileIdentifier::license, {{"..", file("License.rtf")}});

    Outcome outcome = validate(installer);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.lines,
              "\u2022 The installer's uid \"Not/A-Uid\" cannot be used as a folder name.\n"
              "\u2022 The uid \"../../etc0\" of the component \"Tool\" cannot be used as a folder "
              "name.\n"
              "\u2022 The component name \"../Escape\" cannot be used as a file name.\n"
              "\u2022 The component name \"" +
                  std::string("nul\0name", 8) +
                  "\" cannot be used as a file name.\n"
                  "\u2022 The uid \"\" of the component \"\" cannot be used as a folder name.\n"
                  "\u2022 A component has no name; give it one.\n"
                  "\u2022 For Welcome, the locale code \"../en\" cannot be used as a folder name.\n"
                  "\u2022 For License, the locale code \"..\" cannot be used as a folder name.\n");
}

TEST(BuildValidation, AnyUidThatNamesAFolderPasses) {
    auto installer = installerWith({component("component1", "Tool"), component("Z", "Other")});
    installer->setUid("My Project");
    installer->welcomeContent =
        contentSet(LocalizedContentFileIdentifier::welcome, {{"", file("Welcome.rtf")}});
    Outcome outcome = validate(installer);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.lines, "\u2022 For Welcome, a document has an empty locale code.\n");

    installer->welcomeContent = PkgInstaller::LocalizedContentFile();
    EXPECT_EQ(validate(installer).lines, "No issues.\nDone\n");
}

TEST(BuildValidation, RefusesSettingsThatCannotWorkOnTheMac) {
    struct Case {
        const char* name;
        std::function<void(PkgInstaller&)> change;
        std::string lines;
    };
    auto payload = [](const std::string& destination) {
        return [destination](PkgInstaller& installer) {
            PkgComponent tool = component("toolcompon", "Tool");
            tool.files.emplace_back("uid", file("bin/hello"), "/usr/local/bin");
            tool.files.emplace_back("uid2", file("payload/Extra"), destination);
            installer.setComponents({tool});
        };
    };
    auto options = [](std::function<void(PkgInstaller::Options&)> change) {
        return [change](PkgInstaller& installer) { change(installer.options); };
    };
    auto readOptions = [](nlohmann::json record) {
        return [record](PkgInstaller& installer) {
            installer.options = PkgInstaller::Options::fromDictionary(record, std::nullopt);
        };
    };
    using Version = ov::OperatingSystemVersion;
    const Case cases[] = {
        {"a destination in the home folder", payload("~/bin"),
         "\u2022 The destination \"~/bin\" of \"Extra\" in the component \"Tool\" starts with "
         "\"~\": the installer does not expand it and would make a folder named \"~\" at the "
         "disk's root. Use a path from the disk's root, such as /usr/local/bin.\n"},
        {"a destination that climbs", payload("../x"),
         "\u2022 The destination \"../x\" of \"Extra\" in the component \"Tool\" contains "
         "\"..\". Use a path from the disk's root without \"..\".\n"},
        {"a destination that climbs inside the disk", payload("/Library/../Applications"),
         "\u2022 The destination \"/Library/../Applications\" of \"Extra\" in the component "
         "\"Tool\" contains \"..\". Use a path from the disk's root without \"..\".\n"},
        {"dots inside a name are no climb", payload("/opt/a..b"), ""},
        {"no allowed destination", options([](auto& o) { o.allowedDestinations.clear(); }),
         "\u2022 The installer allows no install destination. Allow at least one of the user's "
         "home folder, the startup disk and any disk.\n"},
        {"an expression may allow a destination", options([](auto& o) {
             o.allowedDestinations.clear();
             o.enableAnyDiskDestinationExpression = "true";
         }),
         ""},
        {"the startup disk alone",
         options([](auto& o) { o.allowedDestinations = {AllowedDestination::startupDiskOnly}; }),
         ""},
        {"a version text that is no version",
         readOptions({{"minOSVersion", "13,2"}, {"maxOSVersion", "a.b.c"}}),
         "\u2022 The minimum system version \"13,2\" is not a version such as 13.2 or 13.2.1.\n"
         "\u2022 The maximum system version \"a.b.c\" is not a version such as 13.2 or "
         "13.2.1.\n"},
        {"a number the installer would wrap",
         readOptions({{"minOSVersion", "2147483648.0"}, {"maxOSVersion", "2147483647.1"}}),
         "\u2022 The minimum system version 2147483648.0.0 has a number outside 0 to "
         "2147483647.\n"},
        {"a version changed after reading counts as it is now",
         [](PkgInstaller& installer) {
             installer.options =
                 PkgInstaller::Options::fromDictionary({{"minOSVersion", "13,2"}}, std::nullopt);
             installer.options.minOSVersion = Version(13, 2, 0);
         },
         ""},
        {"a negative number", options([](auto& o) { o.maxOSVersion = Version(14, -1, 0); }),
         "\u2022 The maximum system version 14.-1.0 has a number outside 0 to 2147483647.\n"},
    };
    for (const Case& c : cases) {
        auto installer = installerWith({component("aaaaaaaaaa", "Package")});
        c.change(*installer);
        Outcome outcome = validate(installer);
        EXPECT_EQ(outcome.lines, c.lines.empty() ? "No issues.\nDone\n" : c.lines) << c.name;
        EXPECT_EQ(outcome.failed, !c.lines.empty()) << c.name;
    }
}

TEST(BuildValidation, CarriesAllIssuesInItsError) {
    auto installer = installerWith({component("aaaaaaaaaa", "Package")});
    installer->setName("");
    installer->readmeContent =
        contentSet(LocalizedContentFileIdentifier::readme, {{"en", file("ReadMe")}});
    TempDir tmp;
    auto operation = operationFor(installer, tmp.path(), quietLog(), tmp / "Demo.pkg");
    try {
        operation->checkInstaller();
        FAIL() << "no error";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.message(), "\u2022 You must set a name for the installer package.\n"
                                   "\u2022 Could not determine the expected file type for ReadMe.");
    }
}

} // namespace
} // namespace cw
