/*
 * Checks the installer project in memory and on disk: its defaults, its components and the lookups
 * by uid, copies, the root of file references, the types of localized documents, and saving.
 * Components enter through setComponents, which replaces the whole list, or update, which replaces
 * one component with the same uid. Lookups either return copies or point into the installer, and
 * both kinds have to agree with the list after each change. Where a uid or name occurs twice, the
 * first in component order wins, and several cases are built around that rule.
 */
#include "app/model/pkg_installer.h"
#include "app/model/random_uid.h"
#include "temp_folder.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using cw::PkgComponent;
using cw::PkgComponentFile;
using cw::PkgFileReference;
using cw::PkgInstaller;
using std::filesystem::path;

// Each file's source path is the component's name, a slash and the file's uid, such as
// "Twin/filecccccc", so a test can tell from the path which component a file came from.
PkgComponent makeComponent(const std::string& uid, const std::string& name,
                           std::vector<std::string> fileUIDs = {}) {
    PkgComponent component;
    component.uid = uid;
    component.name = name;
    for (const auto& fileUID : fileUIDs) {
        component.files.emplace_back(fileUID, PkgFileReference(name + "/" + fileUID), "/");
    }
    return component;
}

TEST(PkgInstaller, ANewInstallerHasTheDocumentedDefaults) {
    PkgInstaller installer;
    EXPECT_EQ(installer.name(), "My App");
    // The uid differs from one installer to the next, so only its form can be checked here; the
    // last line of the test compares two of them.
    EXPECT_TRUE(cw::isWellFormedUID(installer.uid()));
    EXPECT_EQ(installer.gatekeeperScheme, cw::GatekeeperScheme::none);
    EXPECT_EQ(installer.options.installChoiceCustomization, cw::InstallChoiceCustomization::always);
    EXPECT_EQ(installer.options.architectures,
              cw::StoredSet<cw::ProcessorArchitecture>{cw::ProcessorArchitecture::all});
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(installer.options.allowedDestinations,
              (cw::StoredSet<cw::AllowedDestination>{cw::AllowedDestination::userFolder,
                                                     cw::AllowedDestination::startUpDisk,
                                                     cw::AllowedDestination::anyDisk}));
    EXPECT_EQ(installer.options.minMemoryGB, 0);
    EXPECT_EQ(installer.windowOptions.backgroundImagePosition, cw::WindowBackgroundPosition::left);
    EXPECT_EQ(installer.windowOptions.backgroundImageScaling,
              cw::WindowBackgroundScaling::proportional);
    EXPECT_TRUE(installer.windowOptions.backgroundImageDimmed);
    EXPECT_EQ(installer.welcomeContent.identifier, cw::LocalizedContentFileIdentifier::welcome);
    EXPECT_EQ(installer.readmeContent.identifier, cw::LocalizedContentFileIdentifier::readme);
    EXPECT_EQ(installer.licenseContent.identifier, cw::LocalizedContentFileIdentifier::license);
    EXPECT_EQ(installer.conclusionContent.identifier,
              cw::LocalizedContentFileIdentifier::conclusion);
    EXPECT_TRUE(installer.welcomeContent.fileByLocale.empty());
    // Stops the test on a wrong size, since the next line reads element 0.
    ASSERT_EQ(installer.components().size(), 1u);
    EXPECT_EQ(installer.components()[0], PkgComponent::defaultComponent());
    EXPECT_NE(PkgInstaller().uid(), installer.uid());
}

TEST(PkgInstaller, AnEmptyComponentListBecomesTheDefaultComponent) {
    PkgInstaller installer;
    // Puts another component in first, so that the default seen below must come from the empty
    // list and not from construction.
    installer.setComponents({makeComponent("aaaaaaaaaa", "A")});
    installer.setComponents({});
    ASSERT_EQ(installer.components().size(), 1u);
    EXPECT_EQ(installer.components()[0], PkgComponent::defaultComponent());
}

TEST(PkgInstaller, FindOperationsTakeTheFirstMatchAndReturnCopies) {
    PkgInstaller installer;
    // The components share a name but not a uid, and only the second holds "filecccccc". A lookup
    // that stopped after the first component would miss that file.
    installer.setComponents({makeComponent("aaaaaaaaaa", "Twin", {"fileaaaaaa"}),
                             makeComponent("bbbbbbbbbb", "Twin", {"filebbbbbb", "filecccccc"})});
    EXPECT_EQ(installer.componentNamed("Twin")->uid, "aaaaaaaaaa");
    EXPECT_EQ(installer.component("bbbbbbbbbb")->name, "Twin");
    EXPECT_EQ(installer.component("zzzzzzzzzz"), std::nullopt);
    EXPECT_EQ(installer.componentFile("filecccccc")->source.path, "Twin/filecccccc");
    EXPECT_EQ(installer.componentContainingFileUID("filecccccc")->uid, "bbbbbbbbbb");
    EXPECT_EQ(installer.componentFile("zzzzzzzzzz"), std::nullopt);
    EXPECT_EQ(installer.componentContainingFileUID("zzzzzzzzzz"), std::nullopt);

    auto copy = installer.component("bbbbbbbbbb");
    copy->name = "Changed";
    EXPECT_EQ(installer.component("bbbbbbbbbb")->name, "Twin") << "a copy changes nothing";
    // update finds the component by uid and replaces it where it stands, so the renamed one is
    // still at index 1.
    installer.update(*copy);
    EXPECT_EQ(installer.components()[1].name, "Changed");
    EXPECT_EQ(installer.components()[0].name, "Twin") << "position kept";

    auto stranger = makeComponent("zzzzzzzzzz", "Stranger");
    // A component whose uid is not in the list is ignored, not appended.
    installer.update(stranger);
    EXPECT_EQ(installer.components().size(), 2u);
}

TEST(PkgInstaller, CopyIsIndependentWithAUidOfItsOwn) {
    PkgInstaller source;
    source.setName("Source");
    source.identifier = "com.example";
    // Values that differ from the defaults (0 for the memory, true for the dimming) are needed
    // here, because a copy that dropped a field would otherwise still compare equal.
    source.options.minMemoryGB = 4;
    source.windowOptions.backgroundImageDimmed = false;
    source.readmeContent.locales.insert("en");
    source.readmeContent.fileByLocale["en"] = PkgFileReference("r.rtf");
    source.setComponents({makeComponent("aaaaaaaaaa", "A")});
    auto copy = source.copy();
    EXPECT_NE(copy->uid(), source.uid());
    EXPECT_EQ(copy->name(), "Source");
    EXPECT_EQ(copy->identifier, source.identifier);
    EXPECT_EQ(copy->options, source.options);
    EXPECT_FALSE(copy->windowOptions.backgroundImageDimmed);
    EXPECT_EQ(copy->readmeContent, source.readmeContent);
    EXPECT_EQ(copy->components(), source.components());
    // Changes the copy after the comparisons, to show that the two objects share no options.
    copy->options.minMemoryGB = 8;
    EXPECT_EQ(source.options.minMemoryGB, 4);
}

TEST(PkgInstaller, UpdateRootURLRootsEveryPresentReference) {
    PkgInstaller installer;
    PkgComponent component = makeComponent("aaaaaaaaaa", "A", {"fileaaaaaa"});
    // One reference of each kind is set, some on the component and some on the installer, and
    // others are left out on purpose. The component must be complete before setComponents, because
    // later changes to this local object would not reach the installer.
    component.preInstallScript = PkgFileReference("pre");
    component.builtPackageFile = PkgFileReference("/abs/b.pkg");
    component.extraFiles = {PkgFileReference("extra")};
    installer.setComponents({component});
    installer.options.installScript = PkgFileReference("check.js");
    installer.windowOptions.backgroundImageFile = PkgFileReference("bg.png");
    installer.licenseContent.fileByLocale["en"] = PkgFileReference("l.rtf");

    // The root is the folder that holds the document, with ".." resolved: "F/.." cancels out and
    // leaves /Users/me/Folder.
    installer.updateRootURL(path("/Users/me/F/../Folder/Doc.cratewright"));
    const path root("/Users/me/Folder");
    const auto& c = installer.components()[0];
    EXPECT_EQ(c.files[0].source.rootURL, root);
    EXPECT_EQ(c.preInstallScript->rootURL, root);
    EXPECT_EQ(c.postInstallScript, std::nullopt) << "absent references stay absent";
    // An absolute path gets the root as well, though its path stays as it was.
    EXPECT_EQ(c.builtPackageFile->rootURL, root);
    EXPECT_EQ(c.builtPackageFile->path, "/abs/b.pkg") << "paths unchanged";
    EXPECT_EQ(c.extraFiles[0].rootURL, root);
    EXPECT_EQ(installer.options.installScript->rootURL, root);
    EXPECT_EQ(installer.windowOptions.backgroundImageFile->rootURL, root);
    EXPECT_EQ(installer.windowOptions.darkBackgroundImageFile, std::nullopt);
    // url() joins the root and the relative path, here to /Users/me/Folder/l.rtf.
    EXPECT_EQ(installer.licenseContent.fileByLocale["en"].url(), root / "l.rtf");
}

TEST(PkgInstaller, OptionsEqualityIgnoresTheInstallScriptRoot) {
    PkgInstaller::Options a;
    PkgInstaller::Options b;
    // The same path under two roots counts as equal, so moving a document to another folder does
    // not by itself make its options differ.
    a.installScript = PkgFileReference("s.js", path("/one"));
    b.installScript = PkgFileReference("s.js", path("/two"));
    EXPECT_EQ(a, b);
    b.enableAnyDiskDestinationExpression = "x";
    EXPECT_NE(a, b);
    // Makes both equal again; otherwise the expression set above would already explain the
    // difference, and maxOSVersion would go untested.
    b = a;
    b.maxOSVersion = ov::OperatingSystemVersion::fromString("13");
    EXPECT_NE(a, b);
}

TEST(PkgInstaller, ContentTypeOfALocalizedSet) {
    cw::test::TempFolder folder;
    using Content = PkgInstaller::LocalizedContentFile;
    // Fills both the set of locales and the map of files, because the two can disagree: a locale
    // may be listed without having a file. Names are taken relative to the temporary folder.
    auto set = [&](std::vector<std::pair<std::string, std::string>> files) {
        Content content;
        for (auto& [locale, name] : files) {
            content.locales.insert(locale);
            content.fileByLocale[locale] = PkgFileReference(name, folder.path());
        }
        return content;
    };
    folder.write("ReadMe.text", "x");
    folder.write("ReadMe.txt", "x");
    folder.write("Welcome.htm", "<p>");
    folder.write("Welcome.html", "<p>");

    // An empty set has no type and is not mixed either.
    EXPECT_EQ(Content().contentType(), std::nullopt);
    EXPECT_FALSE(Content().hasMixedFileTypes());

    // No file of this name is written, so the type can only come from the name.
    Content missing = set({{"en", "Welcome.RTF"}});
    EXPECT_EQ(missing.contentType(), ov::ContentType::rtf())
        << "decided by the extension, lower-cased";

    // Every document is copied under the type's preferred extension, so the type's other
    // extensions are no mix.
    Content text = set({{"en", "ReadMe.text"}, {"de", "ReadMe.txt"}});
    EXPECT_EQ(text.contentType(), ov::ContentType::plainText());
    EXPECT_FALSE(text.hasMixedFileTypes());
    EXPECT_FALSE(set({{"en", "Welcome.htm"}}).hasMixedFileTypes());
    EXPECT_FALSE(set({{"en", "Welcome.html"}}).hasMixedFileTypes());
    // Two known types in one set, HTML and plain text, are what counts as a mix.
    EXPECT_TRUE(set({{"en", "Welcome.html"}, {"fr", "ReadMe.txt"}}).hasMixedFileTypes());

    // Common document types the table knows; an unknown one is plain data, which no installer
    // shows, so its set counts as mixed whatever its files are.
    folder.write("License.pdf", "%PDF");
    folder.write("ReadMe.md", "# x");
    folder.write("License.doc", "x");
    EXPECT_EQ(set({{"en", "License.pdf"}}).contentType()->identifier(), "com.adobe.pdf");
    EXPECT_FALSE(set({{"en", "License.pdf"}}).hasMixedFileTypes());
    EXPECT_EQ(set({{"en", "ReadMe.md"}}).contentType()->identifier(),
              "net.daringfireball.markdown");
    EXPECT_TRUE(set({{"en", "ReadMe.md"}}).contentType()->conforms(ov::ContentType::plainText()));
    EXPECT_EQ(set({{"en", "License.doc"}}).contentType(), ov::ContentType::data());
    EXPECT_TRUE(set({{"en", "License.doc"}}).hasMixedFileTypes());

    Content withGap = set({{"en", "Welcome.html"}});
    withGap.locales.insert("fr");
    EXPECT_FALSE(withGap.hasMixedFileTypes()) << "a locale without a file is skipped";

    // Without an extension there is nothing to derive a type from, so none is returned, unlike an
    // unknown extension, which gives plain data.
    Content noExtension = set({{"en", "README"}});
    EXPECT_EQ(noExtension.contentType(), std::nullopt);
}

TEST(PkgInstaller, LookupsByUidFollowEveryChangeOfTheComponents) {
    // Uses the uid as the name too, so the tables below can identify a component by one short
    // text.
    const auto component = [](const std::string& uid, const std::vector<std::string>& files) {
        PkgComponent c;
        c.uid = uid;
        c.name = uid;
        for (const std::string& file : files) {
            c.files.emplace_back(file, PkgFileReference(file + ".txt"), "/Applications");
        }
        return c;
    };
    PkgInstaller installer;
    // The same file uid twice: the first, in component order, is the one found.
    installer.setComponents({component("A", {"a1", "a2"}), component("B", {"b1", "a2"})});
    // A component with A's uid but other files: a2 is gone and a3 is new. The steps capture it by
    // reference, so it has to outlive them.
    PkgComponent replaced = component("A", {"a1", "a3"});
    // The steps run in order on one installer, so each expectation depends on the state the
    // earlier steps left. Inserting or moving a step changes what the later ones must find.
    struct Step {
        const char* name;
        std::function<void()> change;
        // file uid -> the component it is found in ("" when not found)
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The first two rows show the rule for repeated uids: a2 is in both A and B and is found in A,
    // and once A loses it, the lookup has to uncover the one in B.
    const std::vector<Step> steps = {
        {"set", [] {}, {{"a1", "A"}, {"a2", "A"}, {"b1", "B"}, {"a3", ""}}},
        {"update removes a2 from A and adds a3",
         [&] { installer.update(replaced); },
         {{"a1", "A"}, {"a2", "B"}, {"a3", "A"}, {"b1", "B"}}},
        {"update of an unknown component changes nothing",
         [&] { installer.update(component("Z", {"z1"})); },
         {{"a3", "A"}, {"z1", ""}}},
        {"with unique uids, an update changes its own files' entries",
         [&] {
             // B held the last a2, so replacing B's files leaves that uid with no owner at all.
             installer.update(component("B", {"b1", "b2"}));
         },
         {{"a2", ""}, {"b2", "B"}, {"b1", "B"}, {"a1", "A"}, {"a3", "A"}}},
        {"an update that repeats an earlier component's uid",
         [&] {
             // Now a1 is in both components. A comes first and must keep it, so the update may not
             // simply let B's files take over existing entries.
             installer.update(component("B", {"b1", "a1"}));
         },
         {{"a1", "A"}, {"b2", ""}, {"b1", "B"}}},
        {"the repeat gone again",
         [&] { installer.update(component("B", {"b1"})); },
         {{"a1", "A"}, {"b1", "B"}}},
        {"files reordered within a component",
         [&] {
             // The same files in another order: the owner stays A, but each file's position
             // changes, so a remembered position would lead to the wrong file.
             installer.update(component("A", {"a3", "a1"}));
         },
         {{"a1", "A"}, {"a3", "A"}, {"b1", "B"}}},
        {"a component inserted before the others",
         [&] {
             std::vector<PkgComponent> list = installer.components();
             // C goes to the front and takes over a1 from A. A and B each move up one index, which
             // a3 and b1 check.
             list.insert(list.begin(), component("C", {"a1"}));
             installer.setComponents(list);
         },
         {{"a1", "C"}, {"a3", "A"}, {"b1", "B"}}},
        {"a component removed (an undo of the insert)",
         [&] {
             std::vector<PkgComponent> list = installer.components();
             // Removing C moves A and B back down, and a1 has to return to A.
             list.erase(list.begin());
             installer.setComponents(list);
         },
         {{"a1", "A"}, {"a3", "A"}, {"b1", "B"}}},
    };
    for (const Step& step : steps) {
        step.change();
        for (const auto& [file, owner] : step.expected) {
            // The pointer is fetched anew after each change and not kept across steps, since a
            // change may replace the files it points to.
            const PkgComponentFile* found = installer.findComponentFile(file);
            const std::optional<PkgComponent> containing =
                installer.componentContainingFileUID(file);
            // An empty owner means that both lookups must fail; the checks after this block need a
            // file that was found.
            if (owner.empty()) {
                EXPECT_EQ(found, nullptr) << step.name << ": " << file;
                EXPECT_FALSE(containing) << step.name << ": " << file;
                continue;
            }
            ASSERT_NE(found, nullptr) << step.name << ": " << file;
            // Comparing the uid catches a lookup that returns some file, but the one at an
            // outdated position.
            EXPECT_EQ(found->uid, file) << step.name;
            ASSERT_TRUE(containing) << step.name << ": " << file;
            EXPECT_EQ(containing->uid, owner) << step.name << ": " << file;
            // The lookup by component uid is checked alongside, and it too has to follow inserts
            // and removals.
            ASSERT_NE(installer.findComponent(owner), nullptr) << step.name;
            EXPECT_EQ(installer.findComponent(owner)->uid, owner) << step.name;
        }
    }
}

// The text is written as it is made; a value that cannot be written (text that is not UTF-8),
// met after the first hundreds of kilobytes went to disk, still leaves the saved file as it was.
TEST(PkgInstaller, AProjectThatCannotBeWrittenLeavesTheSavedFileAsItWas) {
    ov::test::TempFolder folder("installer-write");
    const path file = folder.path() / "Big.cratewright";
    PkgInstaller installer;
    std::vector<std::string> fileUIDs;
    // 4000 files make the text pass the 512 KiB asserted below, which takes a little over 131
    // bytes per file.
    for (int i = 0; i < 4000; ++i)
        fileUIDs.push_back("file-" + std::to_string(i));
    installer.setComponents({makeComponent("c1", "Payload", fileUIDs)});
    installer.write(file);
    const std::string saved = cw::test::readFile(file);
    ASSERT_GT(saved.size(), std::size_t{512 * 1024});
    // Writing in pieces must give the same bytes as building the whole text in memory.
    EXPECT_EQ(saved, installer.documentText());

    // "name" comes after "components" in the record's sorted keys.
    installer.setName("Caf\xe9");
    // In UTF-8 the byte E9 opens a three-byte sequence, but the name ends right there, so it is
    // ill-formed. The components come earlier in the text and are written before this is noticed.
    try {
        installer.write(file);
        ADD_FAILURE() << "a name that is not UTF-8 was written";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.code(), 3851);
        // The error names the file that the caller passed to write.
        EXPECT_EQ(error.subject(), file.string());
    }
    EXPECT_EQ(cw::test::readFile(file), saved);
    // The saved file must be the only entry in the folder; a partial file left beside it would
    // make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
