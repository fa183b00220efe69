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

std::vector<std::string> names(const std::vector<PkgComponent>& components) {
    std::vector<std::string> result;
    for (const PkgComponent& each : components)
        result.push_back(each.name);
    return result;
}

TEST(InstallerEdits, NewComponentsTakeTheFirstFreeName) {
    struct Case {
        std::vector<std::string> existing;
        std::string added;
        std::string multipleChoicesAdds;
    };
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

TEST(InstallerEdits, SingleChoiceMergesPayloadAndExtraFilesAndNamesWhatIsLost) {
    PkgComponent first = component("a", "First");
    first.files = {PkgComponentFile("f1", PkgFileReference("one"), "/")};
    first.extraFiles = {PkgFileReference("shared.txt")};
    PkgComponent scripted = component("b", "Scripted");
    scripted.files = {PkgComponentFile("f2", PkgFileReference("two"), "/")};
    scripted.postInstallScript = PkgFileReference("post.sh");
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

TEST(InstallerEdits, ComponentsWithReplacesByUidAndIgnoresUnknownOnes) {
    PkgInstaller installer;
    installer.setComponents({component("a", "A"), component("b", "B")});
    const auto result =
        componentsWith(installer, {component("b", "Bee"), component("zzz", "Unknown")});
    EXPECT_EQ(names(result), (std::vector<std::string>{"A", "Bee"}));
}

} // namespace
} // namespace cw
