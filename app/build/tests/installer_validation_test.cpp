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
        {"another extension of the type is reported, even alone",
         "Demo",
         {contentSet(Id::readme, {{"en", file("ReadMe.htm")}})},
         "\u2022 For ReadMe, was expecting file of type html but [en] has a file of type htm\n"
         "\u2022 All of the localized files for ReadMe need to have the same file type.\n",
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
                       component("cccccccccc", std::string("nul\0name", 8))});
    installer->setUid("Not-A-Uid");
    installer->welcomeContent =
        contentSet(LocalizedContentFileIdentifier::welcome, {{"../en", file("Welcome.rtf")}});
    installer->licenseContent =
        contentSet(LocalizedContentFileIdentifier::license, {{"..", file("License.rtf")}});

    Outcome outcome = validate(installer);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.lines,
              "\u2022 The installer's uid \"Not-A-Uid\" must be ten lowercase letters.\n"
              "\u2022 The uid \"../../etc0\" of the component \"Tool\" must be ten lowercase "
              "letters.\n"
              "\u2022 The component name \"../Escape\" cannot be used as a file name.\n"
              "\u2022 The component name \"" +
                  std::string("nul\0name", 8) +
                  "\" cannot be used as a file name.\n"
                  "\u2022 For Welcome, the locale code \"../en\" cannot be used as a folder name.\n"
                  "\u2022 For License, the locale code \"..\" cannot be used as a folder name.\n");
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
