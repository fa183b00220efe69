/*
 * Checks the Distribution XML that PkgDistributionFile builds from an installer's settings. One
 * typical installer with its full expected text is the baseline; most other tests change a few
 * settings on a fresh copy and look for the affected lines. Layout is compared as raw text, while
 * escaping is checked by parsing the result and comparing the values with what was typed.
 * Expressions and the installer script are tested together because the first cannot be used
 * without the second. The last test runs the step that writes the file into an operation's
 * temporary folder.
 */
#include "app/build/pkg_distribution_file.h"
#include "build_test_support.h"
#include "foundation/ov_error.h"

#include <functional>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace cw {
namespace {

using namespace testing_support;

// The project of the typical example: one component "My App" that restarts after installing and
// asks for the administrator password, the startup disk only, macOS 11 or later.
std::shared_ptr<PkgInstaller> typicalInstaller() {
    // Builds a new installer on each call, so a test may change its own freely.
    // kTypicalDistribution is the exact text for these settings; the two must be changed together.
    PkgComponent app = component("abcdefghij", "My App");
    app.requireAfterInstall = AfterInstallBehavior::restart;
    app.requireAdminPassword = true;
    auto installer = installerWith({app});
    installer->setName("My App");
    installer->options.installChoiceCustomization = InstallChoiceCustomization::never;
    // No architecture chosen means no limit: the output then lists ppc, i386, x86_64 and arm64.
    installer->options.architectures = {};
    installer->options.allowedDestinations = {AllowedDestination::startupDiskOnly};
    installer->options.minOSVersion = ov::OperatingSystemVersion{11, 0, 0};
    return installer;
}

// Spacing is part of the expectation, including the double space before some closing marks and the
// line break inside os-version. The package file name is the component name with its space turned
// into a hyphen.
const std::string kTypicalDistribution =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
    "<installer-gui-script minSpecVersion=\"2\">\n"
    "    <title>My App</title>\n"
    "    <options customize=\"never\" hostArchitectures=\"ppc,i386,x86_64,arm64\"  />\n"
    "    <domains enable_localSystem=\"true\" enable_anywhere=\"false\" "
    "enable_currentUserHome=\"false\" />\n"
    "    <volume-check>\n"
    "        <allowed-os-versions>\n"
    "            <os-version min=\"11.0.0\" \n"
    " />\n"
    "        </allowed-os-versions>\n"
    "    </volume-check>\n"
    "        <pkg-ref id=\"abcdefghij\" version=\"1.0\" onConclusion=\"restart\" "
    "auth=\"root\">My-App.pkg</pkg-ref>\n"
    "    <choices-outline>\n"
    "        <line choice=\"abcdefghij\"/>\n"
    "    </choices-outline>\n"
    "    <choice id=\"abcdefghij\" title=\"My App\" >\n"
    "        <pkg-ref id=\"abcdefghij\" />\n"
    "    </choice>\n"
    "</installer-gui-script>\n";

// A parsed document, freed at the end of the test.
class ParsedXML {
public:
    // Text that does not parse gives a null document, not an exception, and the flags keep libxml2
    // from printing errors or using the network. Lookups on a null document find no element, but
    // wellFormed() tells the cause more clearly.
    explicit ParsedXML(const std::string& text)
        : m_doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "Distribution.xml",
                              nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {
    }
    // xmlFreeDoc accepts null, so a failed parse needs no special case.
    ~ParsedXML() { xmlFreeDoc(m_doc); }
    // The object owns a raw pointer; a copy would free the same document twice.
    ParsedXML(const ParsedXML&) = delete;
    ParsedXML& operator=(const ParsedXML&) = delete;

    [[nodiscard]] bool wellFormed() const { return m_doc != nullptr; }

    // The first element of that name, in document order.
    [[nodiscard]] xmlNode* element(const std::string& name) const {
        return find(xmlDocGetRootElement(m_doc), name);
    }
    // Returns the value with entities resolved, from the first element of that name only. A
    // missing element and a missing attribute give different marker texts, so a failed comparison
    // shows which of the two was absent.
    [[nodiscard]] std::string attribute(const std::string& elementName,
                                        const std::string& attributeName) const {
        xmlNode* node = element(elementName);
        if (!node) {
            return "<no element>";
        }
        // xmlGetProp returns an allocated copy that the caller must free, so it is copied into a
        // std::string first.
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attributeName.c_str()));
        std::string result = value ? reinterpret_cast<const char*>(value) : "<no attribute>";
        xmlFree(value);
        return result;
    }
    // Gives the combined text of the element and all its descendants, CDATA included, with
    // entities resolved. An empty element gives an empty string, a missing one the marker text.
    [[nodiscard]] std::string text(const std::string& elementName) const {
        xmlNode* node = element(elementName);
        if (!node) {
            return "<no element>";
        }
        xmlChar* value = xmlNodeGetContent(node);
        std::string result = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return result;
    }

private:
    // Visits a node, then its children, then its next sibling, which is document order. For
    // "pkg-ref" it therefore finds the full entry with version and file name before the short one
    // inside the choice. A null node, as from an empty or unparsed document, ends the search at
    // once.
    static xmlNode* find(xmlNode* node, const std::string& name) {
        for (; node; node = node->next) {
            // The type is checked because libxml2 also gives names to other nodes, such as "text"
            // for text nodes.
            if (node->type == XML_ELEMENT_NODE &&
                name == reinterpret_cast<const char*>(node->name)) {
                return node;
            }
            if (xmlNode* found = find(node->children, name)) {
                return found;
            }
        }
        return nullptr;
    }

    xmlDocPtr m_doc;
};

TEST(PkgDistributionFile, WritesTheTypicalProjectExactly) {
    EXPECT_EQ(PkgDistributionFile::xmlString(*typicalInstaller(), true), kTypicalDistribution);
}

// Each case names the change, the lines it must produce and texts that must be gone. Settings a
// case doesn't touch keep their typical values, which is why "customize" is "never" in most of the
// expected lines.
TEST(PkgDistributionFile, WritesEachOptionAsItsElement) {
    struct Case {
        std::string name;
        std::function<void(PkgInstaller&)> change;
        std::vector<std::string> expectedLines;
        std::vector<std::string> absentTexts;
    };
    const std::vector<Case> cases = {
        {"only a dark background names both pictures",
         [](PkgInstaller& i) {
             // Only the dark picture is set, yet both elements are expected. The file names are
             // fixed ones for the package, not taken from the path: dark.png becomes
             // Background-Dark.png.
             i.windowOptions.darkBackgroundImageFile = PkgFileReference("/pictures/dark.png");
             i.windowOptions.backgroundImagePosition = WindowBackgroundPosition::bottomLeft;
             i.windowOptions.backgroundImageScaling = WindowBackgroundScaling::toFit;
         },
         {"    <background file=\"Background.png\" uti=\"public.png\" alignment=\"bottomleft\" "
          "scaling=\"tofit\" />",
          "    <background-darkAqua file=\"Background-Dark.png\" uti=\"public.png\" "
          "alignment=\"bottomleft\" scaling=\"tofit\" />"},
         {}},
        {"intel and apple together",
         [](PkgInstaller& i) {
             // Given with apple first, but the output order is fixed: the intel names i386 and
             // x86_64, then arm64. ppc appears only when no architecture is chosen.
             i.options.architectures = {ProcessorArchitecture::apple, ProcessorArchitecture::intel};
         },
         {"    <options customize=\"never\" hostArchitectures=\"i386,x86_64,arm64\"  />"},
         {}},
        {"external scripts allowed",
         [](PkgInstaller& i) { i.options.installScriptAllowsExternalScripts = true; },
         {"    <options customize=\"never\" hostArchitectures=\"ppc,i386,x86_64,arm64\" "
          "allow-external-scripts=\"true\"  />"},
         {}},
        {"startup disk and user folder",
         [](PkgInstaller& i) {
             // Adding the user folder turns on enable_currentUserHome; enable_anywhere stays false
             // because any disk is not among the destinations.
             i.options.allowedDestinations = {AllowedDestination::startUpDisk,
                                              AllowedDestination::userFolder};
         },
         {"    <domains enable_localSystem=\"true\" enable_anywhere=\"false\" "
          "enable_currentUserHome=\"true\" />"},
         {}},
        {"no destinations at all",
         [](PkgInstaller& i) { i.options.allowedDestinations = {}; },
         {"    <domains enable_localSystem=\"false\" enable_anywhere=\"false\" "
          "enable_currentUserHome=\"false\" />"},
         {}},
        {"a maximum without a minimum",
         [](PkgInstaller& i) {
             // With only a maximum, the minimum falls back to "10.0". The element breaks after
             // min, so it is checked as two pieces, the second starting at "before".
             i.options.minOSVersion.reset();
             i.options.maxOSVersion = ov::OperatingSystemVersion{15, 1, 0};
         },
         {"            <os-version min=\"10.0\" ", "before=\"15.1.0\"  />"},
         {}},
        {"no OS range",
         [](PkgInstaller& i) { i.options.minOSVersion.reset(); },
         {},
         {"volume-check"}},
        {"memory",
         [](PkgInstaller& i) { i.options.minMemoryGB = 8; },
         {"    <ram min-gb=\"8\" />"},
         {}},
        {"no memory for a negative requirement",
         [](PkgInstaller& i) { i.options.minMemoryGB = -2; },
         {},
         {"<ram"}},
        {"one component customised always: never, but still the selection",
         [](PkgInstaller& i) {
             // One component leaves nothing to customise, so "always" is written as "never". The
             // setting still has an effect: the choice gains start_selected, which the typical
             // output lacks.
             i.options.installChoiceCustomization = InstallChoiceCustomization::always;
         },
         {"    <options customize=\"never\" hostArchitectures=\"ppc,i386,x86_64,arm64\"  />",
          "    <choice id=\"abcdefghij\" title=\"My App\" start_selected=\"true\" >"},
         {}},
        {"two components, allowed customisation, versions, descriptions and apps to close",
         [](PkgInstaller& i) {
             i.options.installChoiceCustomization = InstallChoiceCustomization::allow;
             // A copy is edited and handed back through setComponents, together with the second
             // component.
             PkgComponent first = i.components()[0];
             first.version = "2.1";
             // Without the password the auth attribute is left out altogether, whereas a restart
             // setting of none is still written as onConclusion="none".
             first.requireAdminPassword = false;
             first.requireAfterInstall = AfterInstallBehavior::none;
             // Apps to close go into a second pkg-ref with the same id, right after the first. A
             // component without such apps gets no second one, as the entry for Extras shows.
             first.requireAppsNotRunning = {"com.example.one", "com.example.two"};
             PkgComponent second = component("klmnopqrst", "Extras");
             second.selectedByDefault = false;
             second.description = "Optional extras";
             second.requireAfterInstall = AfterInstallBehavior::logout;
             i.setComponents({first, second});
         },
         {"    <options customize=\"allow\" hostArchitectures=\"ppc,i386,x86_64,arm64\"  />",
          "        <pkg-ref id=\"abcdefghij\" version=\"2.1\" onConclusion=\"none\">My-App.pkg"
          "</pkg-ref>\n"
          "    <pkg-ref id=\"abcdefghij\">\n"
          "        <must-close>\n"
          "            <app id=\"com.example.one\"/>\n"
          "            <app id=\"com.example.two\"/>\n"
          "        </must-close>\n"
          "    </pkg-ref>\n"
          "        <pkg-ref id=\"klmnopqrst\" version=\"1.0\" onConclusion=\"logout\">Extras.pkg"
          "</pkg-ref>",
          "        <line choice=\"abcdefghij\"/>\n        <line choice=\"klmnopqrst\"/>",
          "    <choice id=\"klmnopqrst\" title=\"Extras\" start_selected=\"false\" "
          "description=\"Optional extras\" >"},
         {}},
    };
    for (const Case& c : cases) {
        auto installer = typicalInstaller();
        c.change(*installer);
        const std::string xml = PkgDistributionFile::xmlString(*installer, true);
        for (const std::string& line : c.expectedLines) {
            // The added newline ties the end of each expected text to the end of a line. Without
            // it, a line carrying further attributes could match too.
            EXPECT_NE(xml.find(line + "\n"), std::string::npos) << c.name << ": missing\n"
                                                                << line << "\nin\n"
                                                                << xml;
        }
        for (const std::string& text : c.absentTexts) {
            EXPECT_EQ(xml.find(text), std::string::npos) << c.name << ": has " << text;
        }
        // Finding the right pieces does not prove the whole is valid XML, so each result is parsed
        // as well.
        EXPECT_TRUE(ParsedXML(xml).wellFormed()) << c.name;
    }
}

TEST(PkgDistributionFile, ListsContentDocumentsInTheirFixedOrder) {
    auto installer = typicalInstaller();
    // Makes content for the single locale "en"; the locale is entered both in the list and in the
    // map from locale to file.
    auto set = [](const std::string& path) {
        PkgInstaller::LocalizedContentFile file;
        file.locales = {"en"};
        file.fileByLocale = {{"en", PkgFileReference(path)}};
        return file;
    };
    // Paths that do not resolve: the type is judged from the extension alone.
    installer->conclusionContent = set("docs/Bye.rtfd");
    installer->licenseContent = set("docs/License.txt");
    installer->welcomeContent = set("docs/Hello.rtf");

    const std::string xml = PkgDistributionFile::xmlString(*installer, true);
    // The name in the package comes from the kind of document and the extension from the user's
    // file: docs/Hello.rtf becomes Welcome.rtf. The leading title and trailing options fix where
    // the group stands.
    EXPECT_NE(xml.find("    <title>My App</title>\n"
                       "    <welcome file=\"Welcome.rtf\" uti=\"public.rtf\" />\n"
                       "    <license file=\"License.txt\" uti=\"public.plain-text\" />\n"
                       "    <conclusion file=\"Conclusion.rtfd.rtf\" uti=\"public.rtf\" />\n"
                       "    <options "),
              std::string::npos)
        << xml;

    // The last argument decides how an .rtfd is named: true gives Conclusion.rtfd.rtf with the
    // type public.rtf, as in the XML above, and false keeps Conclusion.rtfd with its own type.
    EXPECT_EQ(PkgDistributionFile::contentElement(LocalizedContentFileIdentifier::conclusion,
                                                  installer->conclusionContent, false),
              "    <conclusion file=\"Conclusion.rtfd\" uti=\"com.apple.rtfd\" />\n");
    EXPECT_EQ(PkgDistributionFile::contentElement(LocalizedContentFileIdentifier::readme,
                                                  set("ReadMe.html"), true),
              "    <readme file=\"ReadMe.html\" uti=\"public.html\" />\n");
    // Content with no file for any locale yields no element, and that is not an error.
    EXPECT_EQ(PkgDistributionFile::contentElement(LocalizedContentFileIdentifier::readme,
                                                  PkgInstaller::LocalizedContentFile(), true),
              std::nullopt);
    // Without an extension there is nothing to judge the type from, so the element is left out
    // here too.
    EXPECT_EQ(PkgDistributionFile::contentElement(LocalizedContentFileIdentifier::readme,
                                                  set("docs/ReadMe"), true),
              std::nullopt);
}

// Puts characters special to XML into each kind of user text, then reads the values back through a
// parser. They must come out exactly as typed, whichever way they were escaped.
TEST(PkgDistributionFile, EscapesWhateverTheUserTyped) {
    auto installer = typicalInstaller();
    installer->setName("Tom & Jerry <\"Deluxe\">");
    PkgComponent app = installer->components()[0];
    app.name = "A & B";
    app.version = "1\"2";
    app.description = "Say \"hi\" & <wave>";
    app.requireAppsNotRunning = {"com.example.\"quoted\""};
    installer->setComponents({app});
    installer->options.installCheckExpression = "a < b && c > \"d\"";
    // Only the user folder is allowed, but the any-disk expression set next is still written to
    // enable_anywhere. With the startup disk only, by contrast, a destination expression is
    // ignored, as a case in the next test shows.
    installer->options.allowedDestinations = {AllowedDestination::userFolder};
    installer->options.enableAnyDiskDestinationExpression = "x < 'y' && \"z\"";
    TempDir folder;
    // Holds the CDATA end mark "]]>" twice, once from a nested index followed by a comparison and
    // once inside a string. Written as it stands, either would end the section early and break the
    // document.
    const std::string script = "function f() { return a[b[0]]>1 && \"]]>\"; }\n";
    writeFile(folder / "check.js", script);
    installer->options.installScript = PkgFileReference((folder / "check.js").string());

    const std::string xml = PkgDistributionFile::xmlString(*installer, true);
    ParsedXML parsed(xml);
    // Stops the test here if parsing failed, since the comparisons below would only repeat that
    // failure.
    ASSERT_TRUE(parsed.wellFormed()) << xml;
    EXPECT_EQ(parsed.text("title"), installer->name());
    EXPECT_EQ(parsed.attribute("pkg-ref", "version"), "1\"2");
    // In the package file name spaces become hyphens, but the ampersand is kept and merely escaped
    // in the XML.
    EXPECT_EQ(parsed.text("pkg-ref"), "A-&-B.pkg");
    EXPECT_EQ(parsed.attribute("choice", "title"), "A & B");
    EXPECT_EQ(parsed.attribute("choice", "description"), *app.description);
    EXPECT_EQ(parsed.attribute("app", "id"), app.requireAppsNotRunning[0]);
    EXPECT_EQ(parsed.attribute("installation-check", "script"),
              *installer->options.installCheckExpression);
    EXPECT_EQ(parsed.attribute("domains", "enable_anywhere"),
              *installer->options.enableAnyDiskDestinationExpression);
    // A search, not an equality, because the element's text also includes the line breaks and
    // indentation around the CDATA section.
    EXPECT_NE(parsed.text("script").find(script), std::string::npos) << parsed.text("script");
    // In element text only the ampersand and angle brackets are replaced; double quotes stay as
    // they are.
    EXPECT_NE(xml.find("<title>Tom &amp; Jerry &lt;\"Deluxe\"&gt;</title>"), std::string::npos);
}

// An expression counts as used as soon as it is set, even when empty or when the chosen
// destinations ignore it. Each case must first fail without a script and then, on the same
// installer, succeed with one.
TEST(PkgDistributionFile, ExpressionsNeedAnInstallerScript) {
    struct Case {
        std::string name;
        std::function<void(PkgInstaller&)> change;
        std::string expectedLine;
    };
    // An empty expression stands for a call to a default function: canInstall() for the check, and
    // one function per destination. With the startup disk only, the user-folder expression "ok()"
    // is not written and the attribute stays "false", yet the script is still required.
    const std::vector<Case> cases = {
        {"an empty installation check",
         [](PkgInstaller& i) { i.options.installCheckExpression = ""; },
         "    <installation-check script=\"canInstall()\" />"},
        {"a user-folder expression with the startup disk only",
         [](PkgInstaller& i) { i.options.enableUserFolderDestinationExpression = "ok()"; },
         "    <domains enable_localSystem=\"true\" enable_anywhere=\"false\" "
         "enable_currentUserHome=\"false\" />"},
        {"empty destination expressions",
         [](PkgInstaller& i) {
             i.options.allowedDestinations = {AllowedDestination::anyDisk};
             i.options.enableUserFolderDestinationExpression = "";
             i.options.enableStartupDiskDestinationExpression = "";
             i.options.enableAnyDiskDestinationExpression = "";
         },
         "    <domains enable_localSystem=\"canInstallIntoStartupDisk()\" "
         "enable_anywhere=\"canInstallIntoAnyDisk()\" "
         "enable_currentUserHome=\"canInstallIntoUserFolder()\" />"},
    };
    TempDir folder;
    // Has no newline at its end; the expected text below shows one added before the CDATA section
    // closes.
    writeFile(folder / "check.js", "function ok() { return true; }");
    for (const Case& c : cases) {
        auto installer = typicalInstaller();
        c.change(*installer);
        try {
            (void)PkgDistributionFile::xmlString(*installer, true);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error without a script";
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.domain(), "PkgDistributionFile") << c.name;
            EXPECT_EQ(error.code(), 0);
            EXPECT_EQ(error.description(), "The installer uses JavaScript expressions, but does "
                                           "not have an Installer Script specified.");
            EXPECT_EQ(error.recoverySuggestion(),
                      "Create and set the Installer Script file before building.");
        }

        installer->options.installScript = PkgFileReference((folder / "check.js").string());
        const std::string xml = PkgDistributionFile::xmlString(*installer, true);
        EXPECT_NE(xml.find(c.expectedLine + "\n"), std::string::npos) << c.name << "\n" << xml;
        // The script is expected directly before the first pkg-ref, and without any escaping of
        // its text.
        EXPECT_NE(xml.find("    <script>\n    <![CDATA[function ok() { return true; }\n]]>\n"
                           "    </script>\n        <pkg-ref "),
                  std::string::npos)
            << xml;
    }
}

TEST(PkgDistributionFile, ReportsAScriptThatCannotBeUsed) {
    auto installer = typicalInstaller();
    // A relative path in a project never saved does not resolve.
    installer->options.installScript = PkgFileReference("Scripts/check.js");
    try {
        (void)PkgDistributionFile::xmlString(*installer, true);
        ADD_FAILURE() << "no error";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.domain(), "PkgDistributionFile");
        // Names the file by its last component, not by the path in the project.
        EXPECT_EQ(error.description(), "The installer script file \"check.js\" does not exist.");
        EXPECT_EQ(error.recoverySuggestion(),
                  "Resolve the missing Installer Script file before building.");
    }

    TempDir folder;
    // This path is absolute and so resolves, but no file is there; that must be an error as well
    // and not lead to a package without its script.
    installer->options.installScript = PkgFileReference((folder / "gone.js").string());
    EXPECT_THROW((void)PkgDistributionFile::xmlString(*installer, true), ov::OVError);

    // An empty script file is no error as long as no expression is set: the script element is left
    // out and the result equals the typical text.
    writeFile(folder / "empty.js", "");
    installer->options.installScript = PkgFileReference((folder / "empty.js").string());
    EXPECT_EQ(PkgDistributionFile::xmlString(*installer, true), kTypicalDistribution);
}

TEST(PkgDistributionFile, WritesTheFileInTheWorkingTree) {
    TempDir temporary;
    auto operation = operationFor(typicalInstaller(), temporary.path());
    // The folders must exist before the next call, which writes Distribution.xml into them.
    operation->createTemporaryFolders();
    createDistributionFile(*operation);
    EXPECT_EQ(readFile(operation->temporaryFolderURL() / "Distribution.xml"), kTypicalDistribution);
    // The log shows the step's title, a rule of 55 hyphens and then "Done" once the step has
    // finished.
    EXPECT_NE(operation->log().output().find("- Creating Distribution\n" + std::string(55, '-') +
                                             "\nDone\n"),
              std::string::npos);
}

} // namespace
} // namespace cw
