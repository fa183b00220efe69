/*
 * Runs the command-line tool on project documents that have been altered on purpose and checks its
 * exit status and what it prints. Each test starts from the JSON of a document the tool has just
 * created, changes a few values, writes the result to a temporary folder and passes it back to the
 * tool. The checks keep the two output streams apart: standard output carries the plain result,
 * standard error the details about the document.
 */
#include "app/model/pkg_installer.h"
#include "tool/tests/tool_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cw {
namespace {

using namespace tool_testing;
using nlohmann::json;

class DocumentMessages : public ::testing::Test {
protected:
    // The document `create` writes, as JSON, for a test to change.
    json createdDocument() {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // do not compile in a function that returns one.
        EXPECT_EQ(run({"create", "Base.cratewright"}).status, 0);
        return json::parse(readFile(m_dir / "Base.cratewright"));
    }
    fs::path write(const std::string& name, const std::string& text) {
        writeFile(m_dir / name, text);
        return m_dir / name;
    }
    ov::ProcessResult run(const std::vector<std::string>& arguments) {
        return runTool(m_home, arguments, m_dir.path());
    }

    TempDir m_dir;
    ToolHome m_home{m_dir / "home-root"};
};

TEST_F(DocumentMessages, BrokenDocumentsKeepTheirFirstLineAndNameTheFaultOnStandardError) {
    const json base = createdDocument();
    // The one file entry has a uid and a source but no destination, which makes that key the fault
    // to be named.
    json noDestination = base;
    noDestination["installer"]["components"][0]["files"] =
        json::array({{{"uid", "f"}, {"source", json::object()}}});
    json stringOptions = base;
    stringOptions["installer"]["options"] = "none";
    json newer = base;
    newer["version"] = 2;
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {noDestination.dump(), "\"installer.components[0].files[0].destination\" is missing."},
        {stringOptions.dump(), "\"installer.options\" must be an object, not a string."},
        {newer.dump(), "\"version\" is 2, but only version 1 can be read."},
        {"{\n  \"version\": 1,\n  \"installer\": \n", "Invalid JSON at line 3, column 16: "},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fs::path document = write("Case" + std::to_string(i) + ".cratewright", cases[i].text);
        // The same fault must read alike whether the document is only inspected or given with an
        // output path to be built.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"info", document.string()},
              std::vector<std::string>{document.string(), "out.pkg"}}) {
            const ov::ProcessResult result = run(arguments);
            EXPECT_EQ(result.status, 25) << "case " << i;
            EXPECT_EQ(result.stdoutText, "An error occurred.\n") << "case " << i;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix and leaves the rest of the message open.
            EXPECT_EQ(result.stderrText.rfind(document.string() + ": " + cases[i].reason, 0), 0u)
                << "case " << i << ": " << result.stderrText;
        }
    }
}

TEST_F(DocumentMessages, DroppedAndReplacedValuesAreWarnedAboutOnStandardError) {
    json document = createdDocument();
    // Only the second name is unknown, so the warning must mention x86_64 and leave arm64 alone.
    document["installer"]["options"]["architectures"] = "arm64,x86_64";
    document["installer"]["options"]["minOsVersion"] = "10.15";
    // Differs from the accepted "bottomLeft" in one capital only, which shows that case matters.
    document["installer"]["windowOptions"]["backgroundImagePosition"] = "bottomleft";
    document["installer"]["components"][0]["requireAfterInstall"] = "reboot";
    const fs::path path = write("Warned.cratewright", document.dump());

    const ov::ProcessResult result = run({"info", "--package-name", path.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdoutText, "My App.pkg\n");
    // The whole text is compared, so the order of the four warnings counts and a fifth would fail
    // the test.
    EXPECT_EQ(result.stderrText,
              "warning: installer.options.architectures: \"x86_64\" is not an architecture (all, "
              "intel, arm64, separated by \",\" without spaces); it is ignored\n"
              "warning: installer.options.minOsVersion: unknown key, ignored (its value: "
              "\"10.15\")\n"
              "warning: installer.windowOptions.backgroundImagePosition: \"bottomleft\" is not one "
              "of center, top, topLeft, topRight, left, bottom, bottomLeft, bottomRight, right; "
              "\"left\" is used instead\n"
              "warning: installer.components[0].requireAfterInstall: \"reboot\" is not one of "
              "none, restart, shutdown, logout; \"none\" is used instead\n");
}

TEST_F(DocumentMessages, HandWrittenUidsBuildAndAPackageFolderMayEndInASlash) {
    json document = createdDocument();
    document["installer"]["uid"] = "my-project";
    document["installer"]["components"][0]["uid"] = "component1";
    // Here the document is a folder whose JSON lies in a file named Package; the folder must exist
    // before that file is written.
    fs::create_directory(m_dir / "Hand.cratewright");
    write("Hand.cratewright/Package", document.dump());

    const ov::ProcessResult result =
        run({"build", "Hand.cratewright/", "hand.pkg", "-skipSigningAndNotarization"});
    EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
    // An empty stream shows that uids written by hand do not even cause a warning.
    EXPECT_EQ(result.stderrText, "");
    EXPECT_TRUE(fs::exists(m_dir / "hand.pkg"));
}

} // namespace
} // namespace cw
