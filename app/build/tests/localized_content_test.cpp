#include "app/build/build_error.h"
#include "app/build/localized_content.h"
#include "app/build/product_archive.h"
#include "build_test_support.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

using namespace testing_support;

// A project folder with documents of each kind in English and German.
class LocalizedContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(project / "en/Hello.rtf", "{\\rtf1 hello}");
        writeFile(project / "de/Hallo.rtf", "{\\rtf1 hallo}");
        writeFile(project / "en/ReadMe.html", "<p>read</p>");
        writeFile(project / "en/Terms.txt", "terms");
        writeFile(project / "en/Bye.rtfd/TXT.rtf", "{\\rtf1 bye}");
        writeFile(project / "en/Bye.rtfd/picture.png", "png");
        writeFile(project / "de/Tschuess.rtfd/TXT.rtf", "{\\rtf1 tschuess}");
    }

    PkgInstaller::LocalizedContentFile set(std::map<std::string, std::string> files) {
        PkgInstaller::LocalizedContentFile content;
        for (const auto& [locale, path] : files) {
            content.locales.insert(locale);
            content.fileByLocale[locale] = PkgFileReference(path, project.path());
        }
        return content;
    }

    std::shared_ptr<PkgInstaller> fullInstaller() {
        auto installer = installerWith({component("aaaaaaaaaa", "App")});
        installer->welcomeContent = set({{"en", "en/Hello.rtf"}, {"de", "de/Hallo.rtf"}});
        installer->readmeContent = set({{"en", "en/ReadMe.html"}});
        installer->licenseContent = set({{"en", "en/Terms.txt"}});
        installer->conclusionContent = set({{"en", "en/Bye.rtfd"}, {"de", "de/Tschuess.rtfd"}});
        return installer;
    }

    std::shared_ptr<BuildInstallerOperation> prepare(std::shared_ptr<PkgInstaller> installer) {
        auto operation = operationFor(std::move(installer), temporary.path(), log);
        operation->createTemporaryFolders();
        return operation;
    }

    // Every file below `folder` (folders left out), as relative paths.
    static std::set<std::string> filesBelow(const fs::path& folder) {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.insert(fs::relative(entry.path(), folder).string());
            }
        }
        return files;
    }

    TempDir project;
    TempDir temporary;
    std::shared_ptr<BuildLog> log = quietLog();
};

TEST_F(LocalizedContentTest, CopiesEachDocumentPerLanguageAndLeavesRTFDForLater) {
    auto operation = prepare(fullInstaller());
    copyWindowContentFiles(*operation);

    const fs::path resources = operation->temporaryFolderURL() / "Resources";
    EXPECT_EQ(filesBelow(resources), (std::set<std::string>{
                                         "de.lproj/Welcome.rtf",
                                         "en.lproj/Welcome.rtf",
                                         "en.lproj/ReadMe.html",
                                         "en.lproj/License.txt",
                                         "de.lproj/Conclusion.rtf",
                                         "en.lproj/Conclusion.rtf",
                                     }));
    EXPECT_EQ(readFile(resources / "de.lproj/Welcome.rtf"), "{\\rtf1 hallo}");
    EXPECT_EQ(readFile(resources / "en.lproj/ReadMe.html"), "<p>read</p>");
    const std::string placeholder = readFile(resources / "en.lproj/Conclusion.rtf");
    EXPECT_EQ(placeholder.size(), 9u);

    EXPECT_NE(log->output().find("- Copying Window Content Files\n" + std::string(55, '-') +
                                 "\n"
                                 "Copying Welcome.rtf [de] from Hallo.rtf\n"
                                 "Copying Welcome.rtf [en] from Hello.rtf\n"
                                 "Copying ReadMe.html [en] from ReadMe.html\n"
                                 "Copying License.txt [en] from Terms.txt\n"
                                 "Copying Conclusion.rtfd [de] from Tschuess.rtfd\n"
                                 "Copying Conclusion.rtfd [en] from Bye.rtfd\n"
                                 "Done\n"),
              std::string::npos)
        << log->output();
}

TEST_F(LocalizedContentTest, TheRTFDPassReplacesPlaceholdersInTheExpandedProduct) {
    auto operation = prepare(fullInstaller());
    copyContentFiles(*operation, false);
    // What expanding the product gives: its resources, placeholders included.
    const fs::path expandedResources = expandedProductURL(*operation) / "Resources";
    fs::create_directories(expandedResources.parent_path());
    fs::copy(operation->temporaryFolderURL() / "Resources", expandedResources,
             fs::copy_options::recursive);
    const std::size_t logged = log->output().size();

    copyContentFiles(*operation, true);

    EXPECT_EQ(filesBelow(expandedResources), (std::set<std::string>{
                                                 "de.lproj/Welcome.rtf",
                                                 "en.lproj/Welcome.rtf",
                                                 "en.lproj/ReadMe.html",
                                                 "en.lproj/License.txt",
                                                 "de.lproj/Conclusion.rtfd/TXT.rtf",
                                                 "en.lproj/Conclusion.rtfd/TXT.rtf",
                                                 "en.lproj/Conclusion.rtfd/picture.png",
                                             }));
    EXPECT_EQ(log->output().substr(logged), "Copying Conclusion.rtfd [de] from Tschuess.rtfd\n"
                                            "Copying Conclusion.rtfd [en] from Bye.rtfd\n");
}

TEST_F(LocalizedContentTest, SkipsSetsWithoutFilesOrType) {
    auto installer = installerWith({component("aaaaaaaaaa", "App")});
    installer->readmeContent = set({{"en", "en/NoExtension"}});
    auto operation = prepare(installer);
    const std::size_t logged = log->output().size();
    copyContentFiles(*operation, false);
    copyContentFiles(*operation, true);
    EXPECT_TRUE(fs::is_empty(operation->temporaryFolderURL() / "Resources"));
    EXPECT_EQ(log->output().size(), logged);
}

TEST_F(LocalizedContentTest, TheFirstFailingDocumentEndsTheRoutine) {
    struct Case {
        std::string name;
        PkgInstaller::LocalizedContentFile welcome;
        bool buildError;
        std::string lastLines;
    };
    PkgInstaller::LocalizedContentFile unsaved;
    unsaved.locales = {"en"};
    unsaved.fileByLocale = {{"en", PkgFileReference("en/Hello.rtf")}};
    PkgInstaller::LocalizedContentFile withoutEntry = set({{"en", "en/Hello.rtf"}});
    withoutEntry.locales.insert("fr");

    const std::vector<Case> cases = {
        {"a project never saved", unsaved, true,
         "Copying Welcome.rtf [en] from Hello.rtf\nFile does not exist\n"},
        {"a document deleted since", set({{"en", "en/Hello.rtf"}, {"fr", "fr/Bonjour.rtf"}}), false,
         "Copying Welcome.rtf [fr] from Bonjour.rtf\n"},
        {"a language without a document", withoutEntry, true,
         "Copying Welcome.rtf [fr] from <Missing>\nFile does not exist\n"},
    };
    for (const Case& c : cases) {
        auto installer = fullInstaller();
        installer->welcomeContent = c.welcome;
        auto operation = prepare(installer);
        try {
            copyContentFiles(*operation, false);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const BuildError& error) {
            EXPECT_TRUE(c.buildError) << c.name;
            EXPECT_EQ(error.kind(), BuildError::Kind::fileDoesNotExist) << c.name;
            EXPECT_EQ(error.itemKind(), "Welcome content file");
        } catch (const ov::OVError& error) {
            EXPECT_FALSE(c.buildError) << c.name << ": " << error.what();
            // The language's folder is made before the copy fails.
            EXPECT_TRUE(fs::is_directory(operation->temporaryFolderURL() / "Resources/fr.lproj"));
        }
        EXPECT_TRUE(log->output().ends_with(c.lastLines)) << c.name << "\n" << log->output();
        EXPECT_FALSE(fs::exists(operation->temporaryFolderURL() / "Resources/en.lproj/ReadMe.html"))
            << c.name << ": the read-me was looked at";
    }
}

} // namespace
} // namespace cw
