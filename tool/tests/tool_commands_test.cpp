/*
 * Pins down what scripts see of the command-line tool: the exact text on both output streams, the
 * exit status and the files written or not written. Most cases are rows of one table, run one
 * after another in a single folder that holds one readable and one broken document. Further tests
 * check the layout of the usage text, the documents that create writes, and a create that cannot
 * write.
 */
#include "app/model/pkg_installer.h"
#include "tool/tests/tool_test_support.h"
#include "tool/tool_commands.h"

#include <gtest/gtest.h>
#include <sstream>

namespace cw {
namespace {

using namespace tool_testing;

class ToolCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // A readable document named so that info shows the doubled extension.
        PkgInstaller installer;
        installer.setName("Tools.pkg");
        installer.write(document());
        // The closing brace is character 32 of this text, and the table expects the parser to name
        // that column. Changing the text means changing the expected messages.
        writeFile(m_dir / "broken.cratewright", "{ \"version\": 1, \"installer\": [ }");
    }

    // The absolute path; the commands name the same file relatively, since they run in m_dir.
    [[nodiscard]] fs::path document() const { return m_dir / "Tools.cratewright"; }
    ov::ProcessResult run(const std::vector<std::string>& arguments) {
        return runTool(m_home, arguments, m_dir.path());
    }

    TempDir m_dir;
    // Built from m_dir, which therefore has to be declared first.
    ToolHome m_home{m_dir / "home-root"};
};

// The listing expected from a home without identities: the same heading and 48 dashes as a filled
// one, then the advice instead of entries.
std::string noIdentitiesListing() {
    return "Code Signing Identities\n" + std::string(48, '-') +
           "\nThere are no code signing identities available. Make sure you have a \"Developer "
           "ID (Installer)\" certificate (with the private key) installed on your Mac with "
           "Keychain Access.\n";
}

TEST_F(ToolCommands, DispatchPrintsEachMessageWithItsExitStatus) {
    const std::string usage = usageText() + "\n";
    const std::string error = "An error occurred.\n";
    const std::string broken = (m_dir / "broken.cratewright").string();
    // A case without a reason expects standard error to be empty, because the loop compares the
    // text exactly.
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        int status;
        // What standard error says after "An error occurred."; nothing otherwise.
        std::string reason{};
    };
    // Several rows depend on the last argument being the document. In "create New.cratewright
    // --package-name Name" the document is Name, New.cratewright is skipped as an unknown word,
    // and the option is left without a value. In "create --package-name Late.cratewright" the
    // intended value has become the document. The info row with "-x" shows that unknown words are
    // skipped and that a repeated option prints again.
    const Case cases[] = {
        {{}, usage, 0},
        {{"help"}, usage, 0},
        {{"--help"}, usage, 0},
        // Command words are case-sensitive: "Help" is a document path for the build command.
        {{"Help"}, "Must be two arguments.\n", 255},
        {{"info"}, "Not enough arguments.\n", 255},
        {{"info", "Tools.cratewright"}, "", 0},
        {{"info", "--package-name", "-x", "--package-name", "Tools.cratewright"},
         "Tools.pkg.pkg\nTools.pkg.pkg\n",
         0},
        // The last argument is always the document.
        {{"info", "Tools.cratewright", "--package-name"},
         error,
         25,
         (m_dir / "--package-name").string() + ": The name does not end in \".cratewright\".\n"},
        {{"info", "broken.cratewright"},
         error,
         25,
         broken + ": Invalid JSON at line 1, column 32: syntax error while parsing value - "
                  "unexpected '}'; expected '[', '{', or a literal\n"},
        {{"create"}, "Not enough arguments.\n", 255},
        {{"create", "New.cratewright", "--package-name", "Name"},
         "Missing value for --package-name\n",
         255},
        {{"create", "--package-name", "Late.cratewright"},
         "Missing value for --package-name\n",
         255},
        {{"identities", "ignored", "words"}, noIdentitiesListing(), 0},
        {{"build"}, "Must be two arguments.\n", 255},
        {{"build", "Tools.cratewright"}, "Must be two arguments.\n", 255},
        {{"build", "Tools.cratewright", "out.pkg", "-identity"}, "Wrong arguments.\n", 2},
        {{"build", "Tools.cratewright", "out.pkg", "-skipSigningAndNotarization", "stray"},
         "Wrong arguments.\n",
         2},
        {{"build", "Tools.cratewright", "out.pkg", "-SKIPSIGNINGANDNOTARIZATION"},
         "Wrong arguments.\n",
         2},
        // Without a command word the first argument is the document.
        {{"Tools.cratewright", "out.pkg", "-notarizationTeamID"}, "Wrong arguments.\n", 2},
        // The document is read before the options are.
        {{"build", "missing.cratewright", "out.pkg", "-bogus"},
         error,
         25,
         (m_dir / "missing.cratewright").string() + ": There is nothing at this path.\n"},
        {{"build", "broken.cratewright", "out.pkg"},
         error,
         25,
         broken + ": Invalid JSON at line 1, column 32: syntax error while parsing value - "
                  "unexpected '}'; expected '[', '{', or a literal\n"},
        {{"build", "Tools.json", "out.pkg"},
         error,
         25,
         (m_dir / "Tools.json").string() + ": The name does not end in \".cratewright\".\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream label;
        for (const std::string& argument : c.arguments) {
            label << '[' << argument << ']';
        }
        // The label shows the arguments in brackets, so a failing row can be told from the others
        // and an empty command line gives an empty label.
        ov::ProcessResult result = run(c.arguments);
        EXPECT_EQ(result.stdoutText, c.output) << label.str();
        EXPECT_EQ(result.stderrText, c.reason) << label.str();
        EXPECT_EQ(result.status, c.status) << label.str();
    }
    // No bad command line left anything behind.
    EXPECT_FALSE(fs::exists(m_dir / "out.pkg"));
    EXPECT_FALSE(fs::exists(m_dir / "New.cratewright"));
    // This is the document that "create New.cratewright --package-name Name" would have written,
    // had it not stopped at the missing value.
    EXPECT_FALSE(fs::exists(m_dir / "Name"));
    EXPECT_FALSE(fs::exists(m_dir / "Late.cratewright"));
}

TEST(ToolUsageText, KeepsItsLayout) {
    std::vector<std::string> lines;
    std::istringstream in(usageText());
    // getline drops the line ends, and the final newline does not yield another empty line, so the
    // count is that of the lines in the table of the usage text.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 72u);
    EXPECT_TRUE(usageText().ends_with("            Display the name of the package.\n"));
    // These numbers count from one, hence the subtraction. The indexes further down count from
    // zero: lines[19] is the twentieth line.
    for (std::size_t number : {6, 8, 54, 56}) {
        EXPECT_EQ(lines[number - 1], std::string(85, '=')) << "line " << number;
    }
    // Some lines are indented with tabs, and their tabs are part of the text.
    EXPECT_EQ(lines[19], "\t\t  c) -notarizationKeychainProfileName, -notarizationKeychainPath");
    EXPECT_EQ(lines[43], "\t\t-notarizationKeychainProfileName <profileName>");
    EXPECT_EQ(lines[50], "\t\t\tif not specified.");
    // Four spaces, not an empty line: trailing blanks belong to the fixed text as well.
    EXPECT_EQ(lines[4], "    ");
    EXPECT_TRUE(lines[32].starts_with("            See https://") && lines[32].ends_with(" "));
    EXPECT_EQ(lines[42], "            from App Store Connect \u2014> Users and Access \u2014> Keys "
                         "\u2014> App Store Connect API.");
}

// Options are read from left to right, so "Second" replaces "First", and the unknown "--verbose"
// is passed over.
TEST_F(ToolCommands, CreateWritesADefaultDocumentWithTheLastNameGiven) {
    ov::ProcessResult named = run({"create", "--package-name", "First", "--verbose",
                                   "--package-name", "Second", "Named.json"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.stdoutText, "");
    // The path is used as given, without an extension of its own.
    ASSERT_TRUE(fs::is_regular_file(m_dir / "Named.json"));
    // Parsed as plain JSON, since reading a document through the tool's own reader requires the
    // .cratewright extension, which create does not ask for.
    nlohmann::json written = nlohmann::json::parse(readFile(m_dir / "Named.json"));
    EXPECT_EQ(written["version"], 1);
    EXPECT_EQ(written["installer"]["name"], "Second");

    ov::ProcessResult plain = run({"create", "--quiet", "Plain.cratewright"});
    EXPECT_EQ(plain.status, 0);
    // Without a name option the document keeps the default name, to which info adds ".pkg".
    EXPECT_EQ(run({"info", "--package-name", "Plain.cratewright"}).stdoutText, "My App.pkg\n");
    std::unique_ptr<PkgInstaller> installer = PkgInstaller::read(m_dir / "Plain.cratewright");
    // Has to be an ASSERT, because the next line takes the first component.
    ASSERT_EQ(installer->components().size(), 1u);
    EXPECT_EQ(installer->components()[0].name, "Package");
}

TEST_F(ToolCommands, CreateThatCannotWriteIsAnError) {
    // The folder of the new document is a file.
    ov::ProcessResult result = run({"create", "Tools.cratewright/New.cratewright"});
    EXPECT_EQ(result.stdoutText, "An error occurred.\n");
    EXPECT_EQ(result.status, 25);
    // The file that stood in the folder's place must still be the readable document from SetUp.
    EXPECT_TRUE(PkgInstaller::read(document())->name() == "Tools.pkg");
}

} // namespace
} // namespace cw
