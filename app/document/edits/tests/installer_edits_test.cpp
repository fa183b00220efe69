/*
 * Checks the functions that work out an edit from an installer without applying it. Each test
 * builds a small list of components, calls a function and inspects the value it returns, such as a
 * new component list, a file list or a converted copy. Several tests then compare the installer
 * with what it held before, because putting the result into effect is left to the caller.
 */
#include "app/document/edits/installer_edits.h"
#include "app/model/pkg_installer.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

PkgComponent component(const std::string& uid, const std::string& name) {
    PkgComponent result;
    result.uid = uid;
    result.name = name;
    return result;
}

// Two naming schemes are tested on the same list: addPackage() counts in digits,
// convertToMultipleChoices() in words.
TEST(InstallerEdits, NewComponentsTakeTheFirstFreeName) {
    struct Case {
        std::vector<std::string> existing;
        std::string added;
        std::string multipleChoicesAdds;
    };
    // Both skip names that are taken. With "Package", "Package 2" and "Package Two" present they
    // give "Package 3" and "Package Three". The words start at "Two" even if plain "Package" is
    // free, and end at "Twelve", so the last row falls back to "Package 13".
    const Case cases[] = {
        {{"Other"}, "Package", "Package Two"},
        {{"Package"}, "Package 2", "Package Two"},
        {{"Package", "Package 2", "Package Two"}, "Package 3", "Package Three"},
        {{"Package Two", "Package Three", "Package Four", "Package Five", "Package Six",
          "Package Seven", "Package Eight", "Package Nine", "Package Ten", "Package Eleven",
          "Package Twelve"},
         "Package",
         "Package 13"},
    };
    for (const Case& c : cases) {
        PkgInstaller installer;
        std::vector<PkgComponent> components;
        // The uids are made from the index (uid0, uid1 and so on), so they are distinct within a
        // case.
        for (std::size_t index = 0; index < c.existing.size(); ++index)
            components.push_back(component("uid" + std::to_string(index), c.existing[index]));
        installer.setComponents(components);

        const auto added = addPackage(installer);
        ASSERT_EQ(added.value.size(), components.size() + 1);
        EXPECT_EQ(added.value.back().name, c.added);
        EXPECT_FALSE(added.value.back().uid.empty());
        EXPECT_EQ(added.actionName, "Add Package");

        const auto multiple = convertToMultipleChoices(installer);
        EXPECT_EQ(multiple.value.back().name, c.multipleChoicesAdds);
        EXPECT_EQ(installer.components(), components) << "an edit changes nothing by itself";
    }
}

// The merge keeps the first component and takes in what it can from the others; names of
// components that lose something are returned so that the user can be told.
TEST(InstallerEdits, SingleChoiceMergesPayloadAndExtraFilesAndNamesWhatIsLost) {
    PkgComponent first = component("a", "First");
    first.files = {PkgComponentFile("f1", PkgFileReference("one"), "/")};
    first.extraFiles = {PkgFileReference("shared.txt")};
    PkgComponent scripted = component("b", "Scripted");
    scripted.files = {PkgComponentFile("f2", PkgFileReference("two"), "/")};
    scripted.postInstallScript = PkgFileReference("post.sh");
    // shared.txt is also in the first component, so the three extra files in total merge into two.
    scripted.extraFiles = {PkgFileReference("shared.txt"), PkgFileReference("own.txt")};
    PkgComponent plain = component("c", "Plain");
    PkgInstaller installer;
    installer.setComponents({first, scripted, plain});

    const SingleChoiceMerge merge = convertToSingleChoice(installer);
    ASSERT_EQ(merge.edit.value.size(), 1u);
    const PkgComponent& merged = merge.edit.value.front();
    EXPECT_EQ(merged.uid, "a");
    ASSERT_EQ(merged.files.size(), 2u);
    EXPECT_EQ(merged.files[1].uid, "f2");
    EXPECT_EQ(merged.extraFiles, (std::vector<PkgFileReference>{PkgFileReference("shared.txt"),
                                                                PkgFileReference("own.txt")}));
    // "Scripted" is listed for its post-install script. "Plain" has nothing to lose and is left
    // out.
    EXPECT_EQ(merge.losingScriptsOrPackages, std::vector<std::string>{"Scripted"});
    EXPECT_TRUE(merge.losingFiles.empty());
    EXPECT_EQ(merge.edit.actionName, "Convert to Single Package");

    // A first component that installs a built package keeps no other payload.
    first.builtPackageFile = PkgFileReference("built.pkg");
    installer.setComponents({first, scripted, plain});
    const SingleChoiceMerge built = convertToSingleChoice(installer);
    EXPECT_EQ(built.edit.value.front().files.size(), 1u);
    EXPECT_EQ(built.losingFiles, std::vector<std::string>{"Scripted"});
}

TEST(InstallerEdits, AddedFilesJoinThePayloadAsAbsoluteReferencesUnderTheProjectFolder) {
    PkgComponent plain = component("a", "Plain");
    plain.files = {PkgComponentFile("f1", PkgFileReference("one"), "/")};
    PkgComponent built = component("b", "Built");
    built.builtPackageFile = PkgFileReference("/tmp/built.pkg");
    PkgInstaller installer;
    installer.setComponents({plain, built});
    const std::optional<std::filesystem::path> folder = std::filesystem::path("/projects/p");

    // The ".." is folded away, so /projects/p/y/../z arrives as /projects/p/z. The files already
    // there come first and the added ones follow in the order given.
    const auto added = addFiles(installer, "a", {"/data/x", "/projects/p/y/../z"}, folder);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->value.size(), 3u);
    EXPECT_EQ(added->value[0], plain.files[0]);
    EXPECT_EQ(added->value[1].source.path, "/data/x");
    EXPECT_EQ(added->value[2].source.path, "/projects/p/z");
    EXPECT_EQ(added->value[2].source.rootURL, folder);
    // Each added file needs a uid of its own, since changes to files are reported by uid.
    EXPECT_NE(added->value[1].uid, added->value[2].uid);
    EXPECT_EQ(installer.component("a")->files, plain.files) << "an edit changes nothing by itself";

    // Both refusals come back as an empty optional, not as an empty file list, which would read as
    // "remove all files".
    EXPECT_FALSE(addFiles(installer, "b", {"/data/x"}, folder)) << "a built package has no payload";
    EXPECT_FALSE(addFiles(installer, "missing", {"/data/x"}, folder));
}

TEST(InstallerEdits, ConvertedReferencesComeInACopyWithTheSameUid) {
    PkgComponent plain = component("a", "Plain");
    plain.files = {PkgComponentFile("f1", PkgFileReference("/projects/p/one", "/projects/p"), "/"),
                   PkgComponentFile("f2", PkgFileReference("/elsewhere/two"), "/")};
    PkgInstaller installer;
    installer.setComponents({plain});

    // Passing false asks for relative paths: /projects/p/one with the root /projects/p becomes
    // "one".
    const auto relative = withFileReferencesConverted(installer, false);
    ASSERT_TRUE(relative.value);
    // The copy keeps the uid, so it still counts as the same installer once it takes the
    // original's place.
    EXPECT_EQ(relative.value->uid(), installer.uid());
    const std::vector<PkgComponentFile>& files = relative.value->components().front().files;
    EXPECT_EQ(files[0].source.path, "one");
    EXPECT_EQ(files[1].source.path, "/elsewhere/two") << "no root: it stays as it is";
    EXPECT_EQ(installer.components().front().files, plain.files) << "the original is untouched";
}

} // namespace
} // namespace cw
