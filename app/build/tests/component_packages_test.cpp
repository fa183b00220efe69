/*
 * Covers how one component of an installer becomes a package file: the identifier and version it
 * gets, the argument list for pkgbuild, the property list describing its bundles, and the two
 * steps that produce the file, running the tool or copying a prebuilt package. The first tests
 * call the functions directly on components built in memory. The step tests need a working tree,
 * so the operation creates its temporary folders before anything is staged or written there. A
 * shell script found through CRATEWRIGHT_TOOLS_DIR takes the place of pkgbuild, and the shared log
 * is read back to check what a step reported.
 */
#include "app/build/build_error.h"
#include "app/build/component_packages.h"
#include "build_test_support.h"
#include "foundation/plist_value.h"

#include <gtest/gtest.h>
#include <sstream>

namespace cw {
namespace {

using namespace testing_support;

// A lone component takes its own identifier first, then the installer's, then a default, while its
// version comes from the installer and its own 9.9 is ignored. With two components the version
// comes from the component instead, and an installer identifier gets the component's uid appended,
// as in com.example.app.aaaaaaaaaa, so that packages of one installer stay distinct. A version
// missing from the source that counts becomes 1, even when the other source has one.
TEST(ComponentPackages, ChoosesIdentifierAndVersionByTheNumberOfComponents) {
    struct Case {
        std::string name;
        int components;
        std::optional<std::string> installerIdentifier;
        std::optional<std::string> installerVersion;
        // std::nullopt means not set and falls through to the next source. An empty string counts
        // as set, so the fourth row expects an empty identifier and not com.example.app.
        std::optional<std::string> componentIdentifier;
        std::optional<std::string> componentVersion;
        std::string identifier;
        std::string version;
    };
    const std::vector<Case> cases = {
        {"one: the component's identifier and the installer's version", 1, "com.example.app", "3.0",
         "com.example.part", "9.9", "com.example.part", "3.0"},
        {"one: the installer's identifier", 1, "com.example.app", std::nullopt, std::nullopt, "9.9",
         "com.example.app", "1"},
        {"one: no identifiers at all", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "com.cratewright.built-installer.demoinstal", "1"},
        {"one: an empty identifier is used as it is", 1, "com.example.app", "2", "", std::nullopt,
         "", "2"},
        {"two: the installer's identifier and the component's uid", 2, "com.example.app", "3.0",
         std::nullopt, "9.9", "com.example.app.aaaaaaaaaa", "9.9"},
        {"two: no identifiers and no versions", 2, std::nullopt, "3.0", std::nullopt, std::nullopt,
         "com.cratewright.built-installer.demoinstal.aaaaaaaaaa", "1"},
        {"two: the component's own identifier", 2, "com.example.app", std::nullopt,
         "com.example.part", "2.5", "com.example.part", "2.5"},
    };
    for (const Case& c : cases) {
        PkgComponent first = component("aaaaaaaaaa", "First");
        first.identifier = c.componentIdentifier;
        first.version = c.componentVersion;
        std::vector<PkgComponent> components = {first};
        // The second component is prebuilt and still counts towards the number: the rows with two
        // components expect the component's own version and, where it has no identifier, the uid
        // suffix.
        if (c.components == 2) {
            PkgComponent prebuilt = component("bbbbbbbbbb", "Second");
            prebuilt.builtPackageFile = PkgFileReference("/elsewhere/Second.pkg");
            components.push_back(prebuilt);
        }
        auto installer = installerWith(components);
        installer->identifier = c.installerIdentifier;
        installer->version = c.installerVersion;
        EXPECT_EQ(componentPackageIdentifier(*installer, first), c.identifier) << c.name;
        EXPECT_EQ(componentPackageVersion(*installer, first), c.version) << c.name;
    }
}

// The compression and minimum version options appear together or not at all. Without a minimum
// version the list has the ten common arguments and the package path, 11 in all; with one, four
// more go in before the path, which makes 15.
TEST(ComponentPackages, PassesTheMinimumSystemVersionOnlyWithItsCompression) {
    PkgComponent item = component("aaaaaaaaaa", "My Tool");
    auto installer = installerWith({item});
    installer->identifier = "com.example.tool";
    installer->version = "2.0";
    const ComponentPackagePaths paths{"/t/Components/aaaaaaaaaa/Root",
                                      "/t/Components/aaaaaaaaaa/Component.plist",
                                      "/t/Components/aaaaaaaaaa/Scripts", "/t/Build/My-Tool.pkg"};
    // The order matters beyond this test: the step test below reads the property list path at
    // index 7 and the package path at index 10.
    const std::vector<std::string> common = {"--identifier",
                                             "com.example.tool",
                                             "--version",
                                             "2.0",
                                             "--root",
                                             "/t/Components/aaaaaaaaaa/Root",
                                             "--component-plist",
                                             "/t/Components/aaaaaaaaaa/Component.plist",
                                             "--scripts",
                                             "/t/Components/aaaaaaaaaa/Scripts"};

    std::vector<std::string> without = common;
    without.push_back("/t/Build/My-Tool.pkg");
    EXPECT_EQ(pkgbuildArguments(*installer, item, paths), without);
    EXPECT_EQ(without.size(), 11u);

    // The version is written with all three parts, so a zero patch number still shows, as 10.15.0.
    installer->options.minOSVersion = ov::OperatingSystemVersion{10, 15, 0};
    std::vector<std::string> with = common;
    with.insert(with.end(),
                {"--compression", "latest", "--min-os-version", "10.15.0", "/t/Build/My-Tool.pkg"});
    EXPECT_EQ(pkgbuildArguments(*installer, item, paths), with);
    EXPECT_EQ(with.size(), 15u);

    // Each space becomes one hyphen and runs are not collapsed, so two spaces give two hyphens.
    // Hyphens already in a name stay, which means "A B" and "A-B" would share a file name; the
    // validation test at the end covers that clash.
    EXPECT_EQ(componentPackageFileName(component("x", "My  Big App")), "My--Big-App.pkg");
    EXPECT_EQ(componentPackageFileName(component("x", "A-B")), "A-B.pkg");
}

TEST(ComponentPackages, DescribesEachBundleOfThePayload) {
    TempDir project;
    writeFile(project / "Payload/Tool.app/Contents/Info.plist", "plist");
    writeFile(project / "Payload/Settings.prefPane/Contents/Info.plist", "plist");
    writeFile(project / "Payload/Helper.daemon/Contents/MacOS/helper", "binary");
    writeFile(project / "Payload/Other.daemon/Contents/Resources/x", "data");
    writeFile(project / "Payload/Shouting.APP/Contents/Info.plist", "plist");
    writeFile(project / "Payload/Loud.APP/Contents/MacOS/loud", "binary");
    // This folder differs from Settings.prefPane only in letter case, so the test needs a file
    // system that keeps the two apart.
    writeFile(project / "Payload/Settings.prefpane/Contents/Info.plist", "plist");
    writeFile(project / "Payload/notes.app", "a file, not a folder");
    writeFile(project / "Payload/Plain/file", "data");
    auto ref = [&](const std::string& path) { return PkgFileReference(path, project.path()); };

    struct Case {
        std::string source;
        std::string destination;
        std::optional<std::string> bundlePath;
    };
    // The destination and the bundle's name are joined as text would be: a trailing slash is not
    // doubled, an empty destination leaves the bare name, and ".." stays in the path without being
    // resolved.
    const std::vector<Case> cases = {
        {"Payload/Tool.app", "/Applications", "/Applications/Tool.app"},
        {"Payload/Settings.prefPane", "/Library/PreferencePanes/",
         "/Library/PreferencePanes/Settings.prefPane"},
        {"Payload/Helper.daemon", "", "Helper.daemon"},
        {"Payload/Loud.APP", "/", "/Loud.APP"},
        {"Payload/Tool.app", "/Library/../Applications", "/Library/../Applications/Tool.app"},
        {"Payload/Other.daemon", "/Library", std::nullopt},
        {"Payload/Shouting.APP", "/Applications", std::nullopt},
        {"Payload/Settings.prefpane", "/Library", std::nullopt},
        {"Payload/notes.app", "/Applications", std::nullopt},
        {"Payload/Plain", "/Library", std::nullopt},
        {"Payload/Missing.app", "/Applications", std::nullopt},
    };
    PkgComponent item = component("aaaaaaaaaa", "Tool");
    ov::PlistValue::Array expected;
    for (const Case& c : cases) {
        // The component keeps growing over the rows, while the expected list grows only for
        // bundles. The comparison after the loop therefore checks the order too, and that files
        // which are no bundles leave no entry behind.
        item.files.push_back(PkgComponentFile("fileuid" + std::to_string(item.files.size()),
                                              ref(c.source), c.destination));
        EXPECT_EQ(isComponentBundle(project.path() / c.source), c.bundlePath.has_value())
            << c.source;
        if (c.bundlePath) {
            expected.push_back(ov::PlistValue::Dictionary{
                {"BundleHasStrictIdentifier", false},
                {"BundleIsRelocatable", false},
                {"BundleIsVersionChecked", false},
                {"BundleOverwriteAction", "upgrade"},
                {"RootRelativeBundlePath", *c.bundlePath},
            });
        }
    }
    // A relative path without a project folder does not resolve.
    item.files.push_back(
        PkgComponentFile("unrooted", PkgFileReference("Payload/Tool.app"), "/Applications"));

    const ov::PlistValue list = componentPropertyList(item);
    EXPECT_EQ(list, ov::PlistValue(expected));
    // A round trip through XML must give an equal value, so the booleans have to come back as
    // booleans and not as text.
    EXPECT_EQ(ov::readPlist(ov::writeXmlPlist(list)), list);
    // Without files the result is an empty array, not a missing value.
    EXPECT_EQ(componentPropertyList(component("bbbbbbbbbb", "Empty")),
              ov::PlistValue(ov::PlistValue::Array{}));
}

// A component staged in a fresh working tree, with a scripted packaging tool that records its
// arguments and refuses to overwrite a package.
class ComponentPackageStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop over "last" leaves the script's final argument, the package path, in that
        // variable. An existing file there ends the run with status 3, so a step that left an old
        // package lying would fail. FAKE_PKGBUILD_STATUS takes effect only at the end, so a run
        // told to fail has already printed its line and written a package.
        writeFile(project / "Payload/Tool.app/Contents/Info.plist", "plist");
        writeScript(tools / "pkgbuild",
                    "for a in \"$@\"; do echo \"$a\"; done > \"" + (tools / "arguments").string() +
                        "\"\n"
                        "for last; do :; done\n"
                        "if [ -e \"$last\" ]; then echo 'package exists'; exit 3; fi\n"
                        "echo 'pkgbuild: Wrote package'\n"
                        "echo \"${FAKE_PKGBUILD_OUTPUT:-package}\" > \"$last\"\n"
                        "exit ${FAKE_PKGBUILD_STATUS:-0}");
    }

    // The folders must exist before the payload is copied into them. The item should be complete
    // when passed in, since the braced list gives the installer a copy that later changes do not
    // reach.
    std::shared_ptr<BuildInstallerOperation> prepare(const PkgComponent& item) {
        auto operation = operationFor(installerWith({item}), temporary.path(), log);
        operation->createTemporaryFolders();
        operation->copyComponentFiles(item);
        return operation;
    }

    // The script truncates its record on each run, so this gives the arguments of the last run
    // only, one per line.
    std::vector<std::string> recordedArguments() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(tools / "arguments"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Members are built in this order and destroyed in reverse: the tools folder has to come
    // before toolsDir, which takes its path, and it outlives the variable that points to it.
    TempDir project;
    TempDir tools;
    TempDir temporary;
    ScopedEnvironment toolsDir{"CRATEWRIGHT_TOOLS_DIR", tools.path().string()};
    std::shared_ptr<BuildLog> log = quietLog();
};

TEST_F(ComponentPackageStepTest, WritesThePropertyListAndRunsTheTool) {
    PkgComponent item = component("aaaaaaaaaa", "My Tool");
    item.files = {PkgComponentFile(
        "fileuidaaa", PkgFileReference("Payload/Tool.app", project.path()), "/Applications")};
    auto operation = prepare(item);
    // A package left from before is replaced, not reported by the tool.
    const fs::path package = operation->temporaryFolderURL() / "Build/My-Tool.pkg";
    writeFile(package, "old");

    createComponentPackage(*operation, item);

    // This text comes from the script, so the old file was removed before the tool ran; otherwise
    // the script would have stopped and left "old" in place.
    EXPECT_EQ(readFile(package), "package\n");
    const std::vector<std::string> arguments = recordedArguments();
    ASSERT_EQ(arguments.size(), 11u);
    EXPECT_EQ(arguments[7], operation->componentPlistURL(item).string());
    EXPECT_EQ(arguments[10], package.string());
    const ov::PlistValue list = ov::readPlistFile(operation->componentPlistURL(item));
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.asArray().size(), 1u);
    const ov::PlistValue* bundlePath = list.asArray()[0].find("RootRelativeBundlePath");
    ASSERT_NE(bundlePath, nullptr);
    EXPECT_EQ(*bundlePath, ov::PlistValue("/Applications/Tool.app"));

    const std::string text = log->output();
    // The log shows the path that the lookup found, so the expectation asks the same lookup. No
    // identifier is set on either side, which leaves the default one.
    const std::string commandLine = PIOperation::locatedToolPath("/usr/bin/pkgbuild") + " " +
                                    "--identifier com.cratewright.built-installer.demoinstal";
    EXPECT_NE(text.find("- Creating Component Package: My Tool\n"), std::string::npos);
    EXPECT_NE(text.find(commandLine), std::string::npos) << text;
    EXPECT_NE(text.find("pkgbuild: Wrote package\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Done\n")) << text;
}

// The error carries the tool's status, standard output and standard error separately, and its
// message names the component by its display name, not by its file name.
TEST_F(ComponentPackageStepTest, AFailingToolEndsTheStepWithItsOutput) {
    ScopedEnvironment status{"FAKE_PKGBUILD_STATUS", "1"};
    PkgComponent item = component("aaaaaaaaaa", "My Tool");
    auto operation = prepare(item);
    try {
        createComponentPackage(*operation, item);
        FAIL() << "no error";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::taskError);
        EXPECT_EQ(error.message(), "Building the component package \"My Tool\" failed.");
        ASSERT_TRUE(error.result());
        EXPECT_EQ(error.result()->status, 1);
        EXPECT_EQ(error.result()->output, "pkgbuild: Wrote package\n");
        EXPECT_EQ(error.result()->stdErr, "");
    }
    const std::string text = log->output();
    // The search starts at this step's heading, so a Done line logged by an earlier step would not
    // count.
    EXPECT_EQ(text.find("Done\n", text.find("Creating Component Package")), std::string::npos);
}

TEST_F(ComponentPackageStepTest, CopiesAPrebuiltPackageInPlaceOfAnyLeftover) {
    writeFile(project / "Built.pkg", "built");
    PkgComponent item = component("aaaaaaaaaa", "Pre Built");
    item.builtPackageFile = PkgFileReference("Built.pkg", project.path());
    // No payload is staged here, because the prebuilt file is copied straight from its reference;
    // only the folders are needed.
    auto operation = operationFor(installerWith({item}), temporary.path(), log);
    operation->createTemporaryFolders();
    const fs::path package = operation->temporaryFolderURL() / "Build/Pre-Built.pkg";
    writeFile(package, "old");

    copyBuiltComponentPackage(*operation, item);
    EXPECT_EQ(readFile(package), "built");

    // A reference that resolves to nothing: the copy's own error.
    item.builtPackageFile = PkgFileReference("Gone.pkg", project.path());
    try {
        copyBuiltComponentPackage(*operation, item);
        FAIL() << "no error";
    } catch (const BuildError&) {
        FAIL() << "a missing file is the file system's error";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.subject(), (project / "Gone.pkg").string());
    }
    // The first copy had put a package here. It is gone although the second copy failed, so the
    // leftover is removed before copying and a stale package cannot pass for a new one.
    EXPECT_FALSE(fs::exists(package));

    // A reference that does not resolve at all.
    item.builtPackageFile = PkgFileReference("Somewhere/Unsaved.pkg");
    // With no project folder to start from there is no path to copy, so the step raises its own
    // error, naming the item by the last part of the reference.
    try {
        copyBuiltComponentPackage(*operation, item);
        FAIL() << "no error";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::fileDoesNotExist);
        EXPECT_EQ(error.itemName(), "Unsaved.pkg");
        EXPECT_EQ(error.itemKind(), "component package pre-built file");
    }
}

TEST(ComponentPackages, ComponentsThatShareAPackageFileAreAValidationIssue) {
    TempDir temporary;
    auto log = quietLog();
    // "My App" and "My-App" both give My-App.pkg. "Other" stands between them, so comparing
    // neighbours only would miss the clash.
    auto operation = operationFor(
        installerWith({component("aaaaaaaaaa", "My App"), component("bbbbbbbbbb", "Other"),
                       component("cccccccccc", "My-App")}),
        temporary.path(), log, temporary / "Demo.pkg");
    try {
        operation->validateInstaller();
        FAIL() << "no error";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::validationError);
        EXPECT_EQ(error.message(), "\u2022 The components \"My App\" and \"My-App\" both make "
                                   "the package file \"My-App.pkg\". Rename one of them.");
    }
    EXPECT_NE(log->output().find("\u2022 The components \"My App\" and \"My-App\""),
              std::string::npos);
}

} // namespace
} // namespace cw
