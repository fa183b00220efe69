/*
 * Checks productbuild from the outside by running the command-line tools and examining what they
 * leave on disk. A Fixture builds two components with pkgbuild and lays out resources and a
 * Distribution, then the test calls productbuild(), which combines them into one product. The
 * tests read that product back with bsdtar, 7zz or pkgutil, so the results do not rest on
 * productbuild's own account. Nothing is shared between tests, since each creates its own Fixture
 * with its own temporary folder.
 */
#include "platform/pkg/package_info.h"
#include "platform/tools/tests/tool_test_support.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace cw::tools::testing;

// The shape our build engine writes: packages named by file name.
const char* const kDistribution = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-gui-script minSpecVersion="2">
    <title>My App</title>
    <welcome file="Welcome.rtfd.rtf" uti="public.rtf" />
        <pkg-ref id="aaaa" version="1.0" onConclusion="none">My-App.pkg</pkg-ref>
        <pkg-ref id="bbbb" version="2.0" onConclusion="none">Extra Tools.pkg</pkg-ref>
    <choices-outline>
        <line choice="aaaa"/>
        <line choice="bbbb"/>
    </choices-outline>
    <choice id="aaaa" title="My App" >
        <pkg-ref id="aaaa" />
    </choice>
    <choice id="bbbb" title="Extra Tools" >
        <pkg-ref id="bbbb" />
    </choice>
</installer-gui-script>
)";

// The members are initialised in the order they are declared, so folder has to stay first: the
// four paths below are built from it. It is also destroyed last.
struct Fixture {
    TemporaryFolder folder;
    fs::path build = folder.path() / "Build";
    fs::path resources = folder.path() / "Resources";
    fs::path distribution = folder.path() / "Distribution.xml";
    fs::path product = folder.path() / "Product.pkg";

    // The two components differ in size by a factor of 40 and one name holds a space, so that
    // mixed-up sizes and unescaped names show in the finished Distribution. Welcome.rtfd is a
    // folder with a file in it, which makes the resources nest one level deeper than the licence
    // does.
    Fixture() {
        fs::create_directories(build);
        makeComponent("My-App.pkg", "com.example.app", 200000);
        makeComponent("Extra Tools.pkg", "com.example.tools", 5000);
        writeFile(resources / "en.lproj/License.rtf", "{\\rtf1 licence}");
        writeFile(resources / "en.lproj/Welcome.rtfd/TXT.rtf", "{\\rtf1 welcome}");
        writeFile(distribution, kDistribution);
    }

    void makeComponent(const std::string& name, const std::string& identifier, std::size_t size) {
        // The identifier is part of the root's name, so the components get separate roots and
        // neither payload picks up the other's file.
        const fs::path root = folder.path() / ("root-" + identifier);
        writeFile(root / "usr/local/share" / identifier, std::string(size, 'a'));
        const CommandResult r =
            runCommand({toolPath("pkgbuild"), "--identifier", identifier, "--version", "1",
                        "--root", root.string(), (build / name).string()});
        // A fatal assertion returns from this method only. The constructor goes on, and the test
        // then meets the missing component when it calls productbuild().
        ASSERT_EQ(r.status, 0) << r.errorText;
    }

    // The exit status is left to the caller, because some tests need this run to fail.
    CommandResult productbuild() const {
        return runCommand({toolPath("productbuild"), "--identifier", "com.example.product",
                           "--version", "4", "--distribution", distribution.string(),
                           "--package-path", build.string(), "--resources", resources.string(),
                           product.string()});
    }

    std::string entry(const std::string& name) const {
        const fs::path out = folder.path() / "entry";
        // A method that returns a value cannot use ASSERT, so a failed extraction is recorded and
        // the test carries on with whatever the file holds. Calls reuse the same output file,
        // which is why it is read into a string at once.
        EXPECT_EQ(
            runCommand({"bsdtar", "-xOf", product.string(), name}, {.outputFile = out}).status, 0)
            << name;
        return readFile(out);
    }
};

TEST(Productbuild, HoldsDistributionResourcesAndComponentsWithResolvedReferences) {
    Fixture f;
    const CommandResult result = f.productbuild();
    ASSERT_EQ(result.status, 0) << result.errorText;
    EXPECT_NE(result.outputText.find("productbuild: Wrote product to " + f.product.string()),
              std::string::npos);

    const CommandResult listing = runCommand({"bsdtar", "-tf", f.product.string()});
    ASSERT_EQ(listing.status, 0) << listing.errorText;
    // These are substring searches in the whole listing, so they prove that a name occurs but not
    // that it fills a line by itself.
    for (const char* name :
         {"Distribution", "My-App.pkg/Payload", "My-App.pkg/Bom", "My-App.pkg/PackageInfo",
          "Extra Tools.pkg/Payload", "Resources/en.lproj/License.rtf",
          "Resources/en.lproj/Welcome.rtfd/TXT.rtf"})
        EXPECT_NE(listing.outputText.find(name), std::string::npos) << name << "\n"
                                                                    << listing.outputText;
    EXPECT_EQ(runCommand({"7zz", "t", f.product.string()}).status, 0);

    // The expected size is taken from the PackageInfo inside the product, so the test compares two
    // parts of the same archive and needs no fixed number for the payload sizes.
    const auto kbytes = [&](const std::string& component) {
        return std::to_string(
            cw::pkg::PackageInfo::fromXml(f.entry(component + "/PackageInfo")).installKBytes);
    };
    const std::string distribution = f.entry("Distribution");
    // The input named the package as plain text, and the output must turn it into a reference
    // within the product: "Extra Tools.pkg" becomes "#Extra%20Tools.pkg". The pattern runs on from
    // installKBytes to the closing tag, so that attribute has to be the last one written.
    EXPECT_NE(
        distribution.find("installKBytes=\"" + kbytes("My-App.pkg") + "\">#My-App.pkg</pkg-ref>"),
        std::string::npos)
        << distribution;
    EXPECT_NE(distribution.find("installKBytes=\"" + kbytes("Extra Tools.pkg") +
                                "\">#Extra%20Tools.pkg</pkg-ref>"),
              std::string::npos)
        << distribution;
    // Both values come from the command line in productbuild(), as the input Distribution has no
    // product element.
    EXPECT_NE(distribution.find(R"(<product id="com.example.product" version="4"/>)"),
              std::string::npos);
    // The build engine later rewrites these exact characters.
    EXPECT_NE(distribution.find(R"(.rtfd.rtf" uti="public.rtf")"), std::string::npos);
    // The component's Payload is stored as pkgbuild wrote it: a gzip stream.
    EXPECT_EQ(f.entry("My-App.pkg/Payload").substr(0, 2), "\x1f\x8b");
}

TEST(Productbuild, ExpandsWithPkgutilIntoDistributionAndComponentsAndFlattensBack) {
    Fixture f;
    ASSERT_EQ(f.productbuild().status, 0);
    const fs::path expanded = f.folder.path() / "expanded";
    const CommandResult result =
        runCommand({toolPath("pkgutil"), "--expand", f.product.string(), expanded.string()});
    ASSERT_EQ(result.status, 0) << result.errorText;
    EXPECT_TRUE(fs::is_regular_file(expanded / "Distribution"));
    for (const char* component : {"My-App.pkg", "Extra Tools.pkg"})
        for (const char* name : {"Bom", "Payload", "PackageInfo"})
            EXPECT_TRUE(fs::exists(expanded / component / name)) << component << "/" << name;
    EXPECT_TRUE(fs::is_regular_file(expanded / "Resources/en.lproj/License.rtf"));

    // The build engine flattens the expanded product again: the result must still resolve.
    fs::remove(f.product);
    // The old product was removed first, so what entry() reads below can only be the archive
    // written by this run.
    const CommandResult flattened =
        runCommand({toolPath("pkgutil"), "--flatten", expanded.string(), f.product.string()});
    ASSERT_EQ(flattened.status, 0) << flattened.errorText;
    EXPECT_NE(f.entry("Distribution").find(">#Extra%20Tools.pkg</pkg-ref>"), std::string::npos);
    EXPECT_EQ(f.entry("Extra Tools.pkg/Payload").substr(0, 2), "\x1f\x8b");
}

TEST(Productbuild, BadInputFailsClearlyAndLeavesNoProduct) {
    // In the last case the file does exist: from the Build folder, "../Build/My-App.pkg" leads
    // back to the component made by the fixture. The refusal therefore has to come from the form
    // of the path and not from a missing file.
    const struct {
        const char* name;
        std::string distribution;
        std::string message;
    } cases[] = {
        {"not XML", "this is not a Distribution",
         "Distribution.xml': the Distribution is not well-formed XML"},
        {"missing package",
         R"(<installer-gui-script><pkg-ref id="x">Missing Package.pkg</pkg-ref></installer-gui-script>)",
         "Missing Package.pkg"},
        {"path outside the package folder",
         R"(<installer-gui-script><pkg-ref id="x">../Build/My-App.pkg</pkg-ref></installer-gui-script>)",
         "../Build/My-App.pkg"},
    };
    // A new fixture per case means that a product found at the end was written by this very run.
    for (const auto& c : cases) {
        Fixture f;
        writeFile(f.distribution, c.distribution);
        const CommandResult result = f.productbuild();
        EXPECT_NE(result.status, 0) << c.name;
        EXPECT_NE(result.errorText.find("productbuild: "), std::string::npos)
            << c.name << result.errorText;
        EXPECT_NE(result.errorText.find(c.message), std::string::npos)
            << c.name << ": " << result.errorText;
        EXPECT_FALSE(fs::exists(f.product)) << c.name;
    }
}

} // namespace
