/*
 * Tests how component packages become one product archive, from the productbuild arguments through
 * to the repacked result. Two plain tests call the argument builder and the Distribution rewriter
 * directly on strings. The fixture tests run whole build steps against shell scripts that stand in
 * for productbuild and pkgutil, steered by FAKE_ environment variables. Each prepares an operation
 * with its temporary folders first, runs one step on it, then reads the product file, the log or
 * the thrown BuildError.
 */
#include "app/build/build_error.h"
#include "app/build/product_archive.h"
#include "build_test_support.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

using namespace testing_support;

TEST(ProductArchive, PassesTheInstallersIdentityOrItsDefaults) {
    auto installer = installerWith({component("aaaaaaaaaa", "App")});
    const std::vector<std::string> tail = {
        "--distribution", "/t/Distribution.xml", "--package-path",    "/t/Build",
        "--resources",    "/t/Resources",        "/t/My App-temp.pkg"};
    // Captures the installer by reference, so the second call sees the identifier and version
    // assigned in between.
    auto arguments = [&] {
        return productbuildArguments(*installer, "/t/Distribution.xml", "/t/Build", "/t/Resources",
                                     "/t/My App-temp.pkg");
    };
    std::vector<std::string> expected = {
        "--identifier", "com.cratewright.built-installer.demoinstal", "--version", "1"};
    // The flags sit at indexes 0 and 2 and their values at 1 and 3, which is why the second half
    // of the test replaces just those two entries and keeps the tail.
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(arguments(), expected);

    installer->identifier = "com.example.app";
    installer->version = "2.0";
    expected[1] = "com.example.app";
    expected[3] = "2.0";
    EXPECT_EQ(arguments(), expected);
}

TEST(ProductArchive, RewritesOnlyTheReferencesOfDocumentElements) {
    struct Case {
        std::string name;
        std::string before;
        std::string after;
    };
    // Starts inside the file attribute's quotes and brings its own closing quote: behind `file="`
    // it completes both attributes, while in the title it is plain text that looks like a
    // reference.
    const std::string rtf = "Welcome.rtfd.rtf\" uti=\"public.rtf\"";
    const std::vector<Case> cases = {
        {"a welcome element as written",
         "    <welcome file=\"Welcome.rtfd.rtf\" uti=\"public.rtf\" />\n",
         "    <welcome file=\"Welcome.rtfd\" uti=\"public.rtfd\" />\n"},
        {"a conclusion element as the product tool writes it",
         "<conclusion file=\"Conclusion.rtfd.rtf\" uti=\"public.rtf\"/>",
         "<conclusion file=\"Conclusion.rtfd\" uti=\"public.rtfd\"/>"},
        {"an RTF licence stays", "<license file=\"License.rtf\" uti=\"public.rtf\"/>",
         "<license file=\"License.rtf\" uti=\"public.rtf\"/>"},
        {"another form stays", "<readme uti=\"public.rtf\" file=\"ReadMe.rtfd.rtf\"/>",
         "<readme uti=\"public.rtf\" file=\"ReadMe.rtfd.rtf\"/>"},
        {"the title's text stays", "<title>" + rtf + "</title>", "<title>" + rtf + "</title>"},
        {"the script stays", "<script><![CDATA[var s = '<welcome file=\"" + rtf + "';]]></script>",
         "<script><![CDATA[var s = '<welcome file=\"" + rtf + "';]]></script>"},
        {"a comment stays", "<!-- <welcome file=\"" + rtf + " -->",
         "<!-- <welcome file=\"" + rtf + " -->"},
        {"an element whose name only starts alike stays", "<welcomeText file=\"" + rtf + "/>",
         "<welcomeText file=\"" + rtf + "/>"},
        {"a quoted \">\" does not end the tag early",
         "<readme note=\"a > b\" file=\"ReadMe.rtfd.rtf\" uti=\"public.rtf\"/>",
         "<readme note=\"a > b\" file=\"ReadMe.rtfd\" uti=\"public.rtfd\"/>"},
    };
    for (const Case& c : cases) {
        // Each fragment sits inside a whole document, so the comparison also fails if the XML
        // declaration or the root element around it changes.
        const std::string document = "<?xml version=\"1.0\"?>\n<installer-gui-script>\n" +
                                     c.before + "\n</installer-gui-script>\n";
        EXPECT_EQ(rewritingRTFDReferences(document),
                  "<?xml version=\"1.0\"?>\n<installer-gui-script>\n" + c.after +
                      "\n</installer-gui-script>\n")
            << c.name;
    }
    // Input that ends before the tag or the CDATA section closes must still be copied out in full.
    // The open tag gets its reference rewritten, the open section comes back unchanged.
    EXPECT_EQ(rewritingRTFDReferences("<welcome file=\"W.rtfd.rtf\" uti=\"public.rtf\""),
              "<welcome file=\"W.rtfd\" uti=\"public.rtfd\"")
        << "an unclosed tag";
    EXPECT_EQ(rewritingRTFDReferences("text <![CDATA[ open"), "text <![CDATA[ open");
}

// A working tree and scripted tools that fail when their step's variable says so.
class ProductArchiveStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The empty `for` loop leaves the last argument, the product path, in `last`. Status 3 for
        // an existing file makes a leftover product fail the step unless the step removes it
        // first. The script prints its line before it exits, so a failing run has output too.
        writeScript(tools / "productbuild",
                    "for last; do :; done\n"
                    "if [ -e \"$last\" ]; then echo 'product exists'; exit 3; fi\n"
                    "echo 'productbuild: Wrote product'\n"
                    "echo product > \"$last\"\n"
                    "exit ${FAKE_PRODUCTBUILD_STATUS:-0}");
        // Prints its option before anything can fail, which gives each failure some output.
        // Expanding never reads the package in `$2`, so a test can run the RTFD step without
        // building a product first. Flattening copies only the Distribution, which lets a test
        // read the rewritten text straight from the product path.
        writeScript(tools / "pkgutil",
                    "echo \"pkgutil $1\"\n"
                    "if [ \"$1\" = --expand ]; then\n"
                    "  [ -n \"$FAKE_EXPAND_STATUS\" ] && exit $FAKE_EXPAND_STATUS\n"
                    "  mkdir -p \"$3/Resources\" && printf '%s' \"$FAKE_DISTRIBUTION\" > "
                    "\"$3/Distribution\"\n"
                    "else\n"
                    "  [ -n \"$FAKE_FLATTEN_STATUS\" ] && exit $FAKE_FLATTEN_STATUS\n"
                    "  cp \"$2/Distribution\" \"$3\"\n"
                    "fi");
    }

    // With `rtfd`, the welcome document is an RTFD bundle, which the RTFD step puts in.
    std::shared_ptr<BuildInstallerOperation> prepare(bool rtfd = true) {
        auto installer = installerWith({component("aaaaaaaaaa", "App")});
        if (rtfd) {
            writeFile(project / "Welcome.rtfd/TXT.rtf", "{\\rtf1 hi}");
            installer->welcomeContent.locales = {"en"};
            installer->welcomeContent.fileByLocale["en"] =
                PkgFileReference("Welcome.rtfd", project.path());
        }
        // The space in the name carries over to `My Product-temp.pkg` and forces the product path
        // to be quoted in the logged command line.
        auto operation =
            operationFor(installer, temporary.path(), log, "/somewhere/My Product.pkg");
        operation->createTemporaryFolders();
        return operation;
    }

    TempDir tools;
    TempDir temporary;
    TempDir project;
    // Must stay below `tools`, because members are initialised in declaration order and this one
    // reads its path.
    ScopedEnvironment toolsDir{"CRATEWRIGHT_TOOLS_DIR", tools.path().string()};
    std::shared_ptr<BuildLog> log = quietLog();
};

TEST_F(ProductArchiveStepTest, BuildsTheProductInPlaceOfALeftover) {
    auto operation = prepare();
    const fs::path product = operation->temporaryPackageURL();
    EXPECT_EQ(product.filename(), "My Product-temp.pkg");
    writeFile(product, "old");

    createInstallerPackage(*operation);

    EXPECT_EQ(readFile(product), "product\n");
    const fs::path tree = operation->temporaryFolderURL();
    // Only the product path contains a space, so it alone is expected in quotes; the blank line at
    // the end separates the command from the tool's output.
    const std::string commandLine =
        PIOperation::locatedToolPath("/usr/bin/productbuild") +
        " --identifier com.cratewright.built-installer.demoinstal --version 1 --distribution " +
        (tree / "Distribution.xml").string() + " --package-path " + (tree / "Build").string() +
        " --resources " + (tree / "Resources").string() + " \"" + product.string() + "\"\n\n";
    // The task runner may put its first heartbeat line anywhere after the command line.
    const std::string text = log->output();
    const std::size_t command = text.find(commandLine);
    ASSERT_NE(command, std::string::npos) << text;
    // The search starts at the command line, so the tool's output has to come after it in the log.
    EXPECT_NE(text.find("productbuild: Wrote product\n", command), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Done\n")) << text;
}

TEST_F(ProductArchiveStepTest, RewritesTheExpandedDistributionAndFlattensIt) {
    // The title holds the same characters as the welcome reference, so a plain search and replace
    // over the file would change both and fail the test.
    ScopedEnvironment distribution{
        "FAKE_DISTRIBUTION",
        "<installer-gui-script><title>T.rtfd.rtf\" uti=\"public.rtf\"</title>"
        "<welcome file=\"Welcome.rtfd.rtf\" uti=\"public.rtf\"/></installer-gui-script>"};
    auto operation = prepare();
    insertRTFDIntoPackage(*operation);
    // The fake flattening copies the Distribution it finds into the product.
    EXPECT_EQ(readFile(operation->temporaryPackageURL()),
              "<installer-gui-script><title>T.rtfd.rtf\" uti=\"public.rtf\"</title>"
              "<welcome file=\"Welcome.rtfd\" uti=\"public.rtfd\"/></installer-gui-script>");
    const std::string text = log->output();
    // A missing expand gives npos, the largest value, and fails here. A missing flatten would
    // pass, so the next check looks for it separately.
    EXPECT_LT(text.find("pkgutil --expand"), text.find("pkgutil --flatten"));
    // The newline directly after the option matches the line the script prints, not a logged
    // command line, where the paths follow the option.
    EXPECT_NE(text.find("pkgutil --flatten\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Done\n")) << text;
}

TEST_F(ProductArchiveStepTest, LeavesTheProductAloneWithoutAnRTFDDocument) {
    auto operation = prepare(false);
    // Written by hand because the step that builds the product does not run here; the same bytes
    // must be there afterwards.
    writeFile(operation->temporaryPackageURL(), "product\n");
    insertRTFDIntoPackage(*operation);
    EXPECT_EQ(readFile(operation->temporaryPackageURL()), "product\n");
    const std::string text = log->output();
    EXPECT_EQ(text.find("pkgutil"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Done\n")) << text;
}

TEST_F(ProductArchiveStepTest, AFailingToolEndsItsStepWithItsMessage) {
    struct Case {
        std::string variable;
        bool firstStep;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"FAKE_PRODUCTBUILD_STATUS", true, "Building the installer package failed."},
        {"FAKE_EXPAND_STATUS", false, "Expanding the unsigned installer package failed."},
        {"FAKE_FLATTEN_STATUS", false, "Flattening the unsigned installer package failed."},
    };
    for (const Case& c : cases) {
        // Scoped to one pass of the loop, so a tool told to fail in one case works again in the
        // next. The flatten case depends on this, since expanding has to succeed before it.
        ScopedEnvironment failing{c.variable, "2"};
        ScopedEnvironment distribution{"FAKE_DISTRIBUTION", "<installer-gui-script/>"};
        auto operation = prepare();
        try {
            if (c.firstStep) {
                createInstallerPackage(*operation);
            } else {
                insertRTFDIntoPackage(*operation);
            }
            // Reached only when the step returns without throwing.
            ADD_FAILURE() << c.variable << ": no error";
        } catch (const BuildError& error) {
            EXPECT_EQ(error.kind(), BuildError::Kind::taskError) << c.variable;
            EXPECT_EQ(error.message(), c.message);
            // Stops the test before the next two lines dereference a missing result.
            ASSERT_TRUE(error.result());
            EXPECT_EQ(error.result()->status, 2);
            EXPECT_FALSE(error.result()->output.empty());
        }
    }
}

} // namespace
} // namespace cw
