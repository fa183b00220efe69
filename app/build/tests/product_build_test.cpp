// One whole build with our real packaging tools, read back by independent readers.

#include "app/build/build_file_operations.h"
#include "app/build/build_process.h"
#include "build_test_support.h"
#include "foundation/child_process.h"
#include "foundation/main_queue.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <chrono>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace cw {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// One directory serves three uses: the pkgbuild that prepares the Extras package, the tools the
// build itself runs, and the pkgutil that opens the product.
const fs::path kTools = CW_TOOLS_OUTPUT_DIR;

// Runs the main queue in 20 ms slices on the calling thread until the status is final, so work the
// build posts there can proceed. The 120 s limit uses the steady clock, which changes to the
// system time do not affect.
void runToEnd(BuildProcess& process) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!isFinal(process.status()) && std::chrono::steady_clock::now() < deadline) {
        ov::MainQueue::runFor(20ms);
    }
    process.waitUntilFinished();
    // One more turn of the queue after the wait gives blocks posted at the very end a chance to
    // run before the caller reads status and log.
    ov::MainQueue::runFor(50ms);
}

ov::ProcessResult run(const std::string& executable, std::vector<std::string> arguments) {
    ov::ProcessOptions options;
    options.executable = executable;
    options.arguments = std::move(arguments);
    return ov::runProcess(options);
}

// The bundle identifier here is the one the test later expects in the PackageInfo of the My Tool
// component.
const char* const kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>CFBundleIdentifier</key>
    <string>com.example.tool</string>
    <key>CFBundleShortVersionString</key>
    <string>1.2</string>
</dict>
</plist>
)";

// The pkg-ref elements' texts of a Distribution, in document order.
std::vector<std::string> packageReferences(const std::string& distribution) {
    std::vector<std::string> references;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. Malformed XML
    // gives a null document and so an empty list, which fails the caller's comparison.
    xmlDocPtr doc = xmlReadMemory(distribution.data(), static_cast<int>(distribution.size()),
                                  "Distribution", nullptr, XML_PARSE_NONET);
    if (!doc) {
        return references;
    }
    // A std::function, because the lambda calls itself through the captured name. It loops over
    // siblings and recurses into children after handling the node itself, which yields document
    // order.
    std::function<void(xmlNode*)> visit = [&](xmlNode* node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE &&
                std::string(reinterpret_cast<const char*>(node->name)) == "pkg-ref") {
                // xmlNodeGetContent returns an allocated copy that the caller must free; the
                // std::string takes its own copy first.
                xmlChar* text = xmlNodeGetContent(node);
                std::string content = text ? reinterpret_cast<const char*>(text) : "";
                xmlFree(text);
                // A pkg-ref may carry only attributes; just those with text name a package.
                if (!content.empty()) {
                    references.push_back(content);
                }
            }
            visit(node->children);
        }
    };
    visit(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return references;
}

// Sets up a small project with real files and builds it with the real tools. A fatal failure in
// SetUp skips the test body, but TearDown still runs and removes the recorder.
class ProductBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(project / "Payload/Tool.app/Contents/Info.plist", kInfoPlist);
        writeFile(project / "Payload/Tool.app/Contents/MacOS/Tool", "#!/bin/sh\n", 0700);
        writeFile(project / "Payload/readme.txt", "read me");
        writeFile(project / "Scripts/post.sh", "#!/bin/sh\nexit 0\n");
        writeFile(project / "Docs/Welcome.rtfd/TXT.rtf", "{\\rtf1 welcome}");
        writeFile(project / "Docs/License-en.rtf", "{\\rtf1 licence}");
        writeFile(project / "Docs/License-de.rtf", "{\\rtf1 Lizenz}");
        // The unequal sides, 16 by 10, let the final size check notice a swapped or replaced
        // picture.
        QImage picture(16, 10, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString((project / "background.png").string())));

        // A component package built beforehand, as a user would add one.
        writeFile(project / "ExtrasRoot/usr/local/share/extras/data.txt", "extras");
        // Needs the ExtrasRoot tree written just above, and must finish before the installer
        // refers to Extras.pkg.
        ov::ProcessResult built =
            run((kTools / "pkgbuild").string(),
                {"--identifier", "com.example.extras", "--version", "3", "--root",
                 (project / "ExtrasRoot").string(), "--install-location", "/",
                 (project / "Extras.pkg").string()});
        ASSERT_EQ(built.status, 0) << built.stdoutText << built.stderrText;

        // Set on the class, not on one process, so it would outlast this test if TearDown did not
        // reset it.
        BuildProcess::setPackageBuiltRecorder([] {});
    }
    void TearDown() override { BuildProcess::setPackageBuiltRecorder(nullptr); }

    PkgFileReference ref(const std::string& path) { return PkgFileReference(path, project.path()); }

    // Covers both ways a component gets its package: My Tool is packed from files and a script,
    // Extras arrives already built. The documents differ as well, with an RTFD bundle for the
    // welcome text and plain RTF for the licence.
    std::shared_ptr<PkgInstaller> installer() {
        PkgComponent tool = component("aaaaaaaaaa", "My Tool");
        tool.files = {
            PkgComponentFile("fileuidaaa", ref("Payload/Tool.app"), "/Applications"),
            PkgComponentFile("fileuidbbb", ref("Payload/readme.txt"), "/Library/My Tool")};
        tool.postInstallScript = ref("Scripts/post.sh");
        tool.version = "1.2";
        PkgComponent extras = component("bbbbbbbbbb", "Extras");
        extras.builtPackageFile = ref("Extras.pkg");
        // The ampersand has to be escaped wherever this text lands in XML. A bare one in the
        // Distribution would make it unparseable and leave the list of references empty.
        extras.description = "Data & more";

        auto result = installerWith({tool, extras});
        result->identifier = "com.example.demo";
        result->version = "1.2";
        result->options.minOSVersion = ov::OperatingSystemVersion{11, 0, 0};
        result->windowOptions.backgroundImageFile = ref("background.png");
        result->welcomeContent.locales = {"en"};
        result->welcomeContent.fileByLocale = {{"en", ref("Docs/Welcome.rtfd")}};
        result->licenseContent.locales = {"de", "en"};
        result->licenseContent.fileByLocale = {{"de", ref("Docs/License-de.rtf")},
                                               {"en", ref("Docs/License-en.rtf")}};
        return result;
    }

    // The standard steps up to the product; the product is then kept at the destination (the
    // signing step's place), with nothing to sign, notarize or verify.
    static BuildSteps productSteps() {
        BuildSteps steps = BuildSteps::standard();
        steps.codeSignPackage = [](BuildInstallerOperation& operation) {
            operation.logStep("Code Signing Package");
            copyItem(operation.temporaryPackageURL(), operation.installerDestinationURL());
            operation.finishStep();
        };
        steps.notarize = nullptr;
        steps.verifyPackage = nullptr;
        return steps;
    }

    TempDir project;
    TempDir temporary;
    TempDir destination;
    TempDir expanded;
    // Whatever honours TMPDIR during the build then puts its files under `temporary`. Both
    // variables read values that must exist first, so they stay below the directories.
    ScopedEnvironment tmpdir{"TMPDIR", temporary.path().string()};
    ScopedEnvironment toolsDir{"CRATEWRIGHT_TOOLS_DIR", kTools.string()};
};

TEST_F(ProductBuildTest, BuildsAProductThatIndependentReadersOpen) {
    const fs::path product = destination / "Demo.pkg";
    auto process = BuildProcess::make(*installer(), product);
    process->buildLog().setOutputToConsole(false);
    // Console output and steps are set before start, so the run uses them from its first step.
    process->setSteps(productSteps());
    process->start();
    runToEnd(*process);
    const std::string log = process->buildLog().output();
    ASSERT_EQ(process->status(), BuildProcessStatus::done) << log;
    ASSERT_TRUE(fs::is_regular_file(product)) << log;

    // Our own expander.
    const fs::path folder = expanded / "Demo";
    ov::ProcessResult expandedRun =
        run((kTools / "pkgutil").string(), {"--expand", product.string(), folder.string()});
    ASSERT_EQ(expandedRun.status, 0) << expandedRun.stderrText;
    const std::string distribution = readFile(folder / "Distribution");
    // The pattern ends before the tag does, so it matches whether or not a space precedes the
    // closing slash.
    EXPECT_NE(distribution.find("<welcome file=\"Welcome.rtfd\" uti=\"public.rtfd\""),
              std::string::npos)
        << distribution;
    EXPECT_NE(distribution.find("<license file=\"License.rtf\" uti=\"public.rtf\""),
              std::string::npos);
    EXPECT_EQ(distribution.find(".rtfd.rtf"), std::string::npos);

    // Every package the Distribution names is in the product, as a component package.
    const std::vector<std::string> references = packageReferences(distribution);
    // The order is that of the installer's components, and the space in `My Tool` has become a
    // hyphen in the package name.
    EXPECT_EQ(references, (std::vector<std::string>{"#My-Tool.pkg", "#Extras.pkg"}));
    for (const std::string& reference : references) {
        // Drops the leading `#`, so `#My-Tool.pkg` leads to the folder `My-Tool.pkg` in the
        // expanded product.
        const fs::path component = folder / reference.substr(1);
        EXPECT_TRUE(fs::is_regular_file(component / "PackageInfo")) << reference;
        EXPECT_TRUE(fs::is_regular_file(component / "Payload")) << reference;
    }
    const std::string packageInfo = readFile(folder / "My-Tool.pkg/PackageInfo");
    // The package identifier joins the installer's identifier and the component's own:
    // `com.example.demo` and `aaaaaaaaaa`.
    EXPECT_NE(packageInfo.find("com.example.demo.aaaaaaaaaa"), std::string::npos) << packageInfo;
    EXPECT_NE(packageInfo.find("com.example.tool"), std::string::npos) << "the bundle";
    EXPECT_TRUE(fs::exists(folder / "My-Tool.pkg/Scripts"));

    const fs::path resources = folder / "Resources";
    EXPECT_EQ(readFile(resources / "en.lproj/Welcome.rtfd/TXT.rtf"), "{\\rtf1 welcome}");
    EXPECT_FALSE(fs::exists(resources / "en.lproj/Welcome.rtf")) << "the placeholder";
    // The German text shows that each licence lands in the folder of its own language.
    EXPECT_EQ(readFile(resources / "de.lproj/License.rtf"), "{\\rtf1 Lizenz}");
    // The installer names a single background picture, yet it has to appear under the dark name
    // here and as Background.png in the listings below.
    QImage background(QString::fromStdString((resources / "Background-Dark.png").string()));
    ASSERT_FALSE(background.isNull());
    EXPECT_EQ(background.size(), QSize(16, 10));

    // Independent readers list the same entries.
    const std::vector<std::string> expectedEntries = {
        "Distribution", "My-Tool.pkg/Payload", "Extras.pkg/PackageInfo",
        "Resources/en.lproj/Welcome.rtfd/TXT.rtf", "Resources/Background.png"};
    ov::ProcessResult bsdtar = run("bsdtar", {"-tf", product.string()});
    ASSERT_EQ(bsdtar.status, 0) << bsdtar.stderrText;
    ov::ProcessResult sevenZip = run("7zz", {"l", "-ba", product.string()});
    ASSERT_EQ(sevenZip.status, 0) << sevenZip.stdoutText << sevenZip.stderrText;
    // bsdtar prints one path per line, so the newline pins the end of the entry. 7zz puts other
    // columns beside the name, so there the path alone is searched for.
    for (const std::string& entry : expectedEntries) {
        EXPECT_NE(bsdtar.stdoutText.find(entry + "\n"), std::string::npos) << entry << " in\n"
                                                                           << bsdtar.stdoutText;
        EXPECT_NE(sevenZip.stdoutText.find(entry), std::string::npos) << entry << " in\n"
                                                                      << sevenZip.stdoutText;
    }
}

} // namespace
} // namespace cw
