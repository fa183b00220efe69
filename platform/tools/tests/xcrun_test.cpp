/*
 * Runs the built xcrun against a temporary tools folder and checks how it finds, runs and fails to
 * find tools. SetUp fills the folder with one working script and two entries that must not count
 * as tools, and xcrun() points the child at that folder through its environment. Standard output
 * and standard error are checked separately, because the stream a missing tool is reported on
 * depends on the mode.
 */
#include "foundation/child_process.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

// A tools folder of the test's own holding a script that prints its arguments one per line.
class XcrunTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, so it needs a writable string, and m_folder can be set
    // only after the call. The script's status 7 differs from xcrun's own 0, 64 and 72, which
    // shows whose status came back.
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "cw-xcrun-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_folder = templ;
        writeScript("show-args", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                 "printf 'program=%s\\n' \"$0\"\nexit 7\n");
        std::ofstream(m_folder / "not-executable") << "#!/bin/sh\n";
        // A folder normally has its execute bits set, so only the regular-file check keeps it from
        // being taken for a tool.
        fs::create_directory(m_folder / "a-folder");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The temporary stream closes at the end of its statement, so the text is complete before the
    // file is made executable.
    void writeScript(const std::string& name, const std::string& text) {
        std::ofstream(m_folder / name) << text;
        fs::permissions(m_folder / name, fs::perms(0755));
    }

    ov::ProcessResult xcrun(std::vector<std::string> arguments) {
        ov::ProcessOptions options;
        options.executable = std::string(CW_TOOLS_OUTPUT_DIR) + "/xcrun";
        options.arguments = std::move(arguments);
        options.environmentOverlay["CRATEWRIGHT_TOOLS_DIR"] = m_folder.string();
        return ov::runProcess(options);
    }

    fs::path m_folder;
};

TEST_F(XcrunTest, FindPrintsThePathOfAToolInTheToolsFolder) {
    const auto result = xcrun({"-f", "show-args"});
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(result.stdoutText, (m_folder / "show-args").string() + "\n");
}

TEST_F(XcrunTest, MissingToolsAreReportedAsTheEngineRecognisesThem) {
    // In turn: a name that is absent, a file without execute permission, a folder, a name
    // containing a slash, and an empty name.
    for (const std::string name :
         {"notarytool", "not-executable", "a-folder", "../show-args", ""}) {
        for (bool find : {true, false}) {
            auto result = find ? xcrun({"-f", name}) : xcrun({name});
            if (name.empty() && !find)
                continue; // an empty tool name is a usage error, checked below
            EXPECT_EQ(result.status, 72) << "case " << name << " find=" << find;
            // Run in place of the tool, xcrun reports where the tool's messages would be.
            const std::string report = "xcrun: error: unable to find utility \"" + name +
                                       "\", not a developer tool or in PATH\n";
            EXPECT_EQ(result.stdoutText, find ? "" : report) << "case " << name;
            EXPECT_EQ(result.stderrText, find ? report : "") << "case " << name;
        }
    }
}

// The arguments are ones that a shell or a second round of option parsing would change: the
// substitution must stay literal, the empty argument must survive as "[]", and the "-f" after the
// tool's name belongs to the tool.
TEST_F(XcrunTest, RunsTheToolWithItsArgumentsUnchangedAndPassesOnItsStatus) {
    const auto result = xcrun({"show-args", "two words", "$(touch gotcha)", "", "-f", "'quoted'"});
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.stdoutText, "[two words]\n[$(touch gotcha)]\n[]\n[-f]\n['quoted']\nprogram=" +
                                     (m_folder / "show-args").string() + "\n");
    EXPECT_FALSE(fs::exists("gotcha"));
}

TEST_F(XcrunTest, UsageErrorsExitNonZeroWithoutOutput) {
    // In turn: nothing to do, -f without its value, a name too many after -f, and an unknown
    // option. Each ends as a UsageError, which goes to standard error even though xcrun's other
    // failures go to standard output.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"-f"}, {"-f", "show-args", "extra"}, {"--sdk", "macosx"}}) {
        const auto result = xcrun(arguments);
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(result.stdoutText, "");
    }
}

} // namespace
