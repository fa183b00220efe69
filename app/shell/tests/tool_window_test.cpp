/*
 * Covers the symbolic link that makes the bundled command line tool reachable, first through the
 * functions that create and judge it and then through the window that offers it. The fixture
 * builds a fake application bundle and an unused link folder in a temporary place, so the tests
 * work on real files. The window test presses the button and reads the outcome from scripted
 * alerts.
 */
#include "app/shell/tool_link.h"
#include "app/shell/tool_window.h"
#include "appkit/tests/screenshot.h"
#include "appkit/tests/scripted_dialogs.h"
#include "foundation/bundle.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cw {
namespace {

namespace fs = std::filesystem;

class ToolLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cw-tool-link-XXXXXX").string();
        // mkdtemp() replaces the X characters in the string itself, so pattern holds the real
        // folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_tool = m_folder / "Cratewright.app" / "Contents" / "Helpers" / "cratewright";
        fs::create_directories(m_tool.parent_path());
        std::ofstream(m_tool) << "#!/bin/sh\n";
        // Named here but not created, because the first link has to make this folder itself.
        m_bin = m_folder / "bin";
    }
    // Symbolic links are removed as links, so the files they point to outside the folder would
    // stay.
    void TearDown() override { fs::remove_all(m_folder); }

    [[nodiscard]] fs::path link() const { return m_bin / "cratewright"; }

    fs::path m_folder;
    fs::path m_tool;
    fs::path m_bin;
};

TEST_F(ToolLinkTest, ReplacesOnlyASymbolicLink) {
    // A missing folder is made; the link names the tool.
    ToolLinkResult result = createToolLink(m_tool, m_bin, false);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::is_symlink(link()));
    EXPECT_EQ(fs::read_symlink(link()), m_tool);

    // An old link (to another copy, or to a folder) is replaced.
    const fs::path elsewhere = m_folder / "Old.app";
    fs::create_directories(elsewhere);
    // The first target does not exist, which leaves a dangling link. The second is a folder, where
    // a careless replacement would put the new link inside it and leave the old one standing.
    for (const fs::path& target : {m_folder / "gone" / "cratewright", elsewhere}) {
        // Removes the link from the round before, since create_symlink() fails when the name is
        // taken.
        fs::remove(link());
        fs::create_symlink(target, link());
        result = createToolLink(m_tool, m_bin, false);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(fs::read_symlink(link()), m_tool);
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "the link was not followed into the folder";
    }

    // A file or folder the user keeps there stays as it is.
    fs::remove(link());
    std::ofstream(link()) << "mine";
    result = createToolLink(m_tool, m_bin, false);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, "\u201c" + link().string() +
                                 "\u201d is not a symbolic link, so it was left in place. Move it "
                                 "away, then try again.");
    EXPECT_FALSE(fs::is_symlink(link()));
    // The content is read back as well, because an overwritten file would also pass the check that
    // it is no link.
    std::ifstream kept(link());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
    fs::remove(link());
    fs::create_directory(link());
    EXPECT_NE(createToolLink(m_tool, m_bin, false).status, 0);
    EXPECT_TRUE(fs::is_directory(link()));
}

TEST_F(ToolLinkTest, FindsTheToolInTheBundleAndJudgesItsPlace) {
    // For an application bundle the tool is looked up in Contents/Helpers. For a plain folder,
    // such as build/bin in the next check, it is expected directly inside, and that folder need
    // not exist.
    EXPECT_EQ(bundledToolPath(ov::Bundle(m_folder / "Cratewright.app", {}, {})), m_tool);
    EXPECT_EQ(bundledToolPath(ov::Bundle(m_folder / "build" / "bin", {}, {})),
              m_folder / "build" / "bin" / "cratewright");
    EXPECT_TRUE(runsFromApplicationsFolder("/opt/Cratewright.app"));
    EXPECT_FALSE(runsFromApplicationsFolder(m_folder / "Downloads" / "Cratewright.app"));
}

// The window: the path, the note, and the outcome told in an alert.
TEST_F(ToolLinkTest, WindowLinksIntoTheChosenFolderAndTellsTheOutcome) {
    auto dialogs = std::make_unique<ov::ScriptedDialogs>();
    // Ownership moves to the shared dialogs below. This plain pointer stays usable for reading the
    // alerts until setShared(nullptr) at the end.
    ov::ScriptedDialogs* scripted = dialogs.get();
    ov::Dialogs::setShared(std::move(dialogs));
    ToolWindow window;
    window.setToolPath(m_tool);
    window.setUserLinkFolder(m_bin);
    window.showToolWindow();
    EXPECT_EQ(window.toolPathLabel()->text().toStdString(), m_tool.string());
    EXPECT_TRUE(window.toolStatusLabel()->isVisible()) << "a temporary folder is no place to stay";
    EXPECT_EQ(window.toolLinkFolderPopup()->count(), 2);
    EXPECT_FALSE(ov::test::saveScreenshot(window, QStringLiteral("tool-window")).isEmpty());

    window.toolCreateLinkButton()->click();
    // The list of alerts grows over the test: one after the success here, two after the refusal
    // below.
    ASSERT_EQ(scripted->asked().size(), 1U);
    EXPECT_EQ(scripted->asked()[0].text, QStringLiteral("The symlink to cratewright was created."));
    EXPECT_EQ(scripted->asked()[0].informativeText.toStdString(), link().string());
    EXPECT_TRUE(fs::is_symlink(link()));

    // Puts an ordinary file where the link was, so that the second attempt has to be refused.
    fs::remove(link());
    std::ofstream(link()) << "mine";
    window.createSymbolicLink();
    ASSERT_EQ(scripted->asked().size(), 2U);
    EXPECT_EQ(scripted->asked()[1].text,
              QStringLiteral("The symlink to cratewright could not be created."));
    EXPECT_TRUE(scripted->asked()[1].informativeText.contains("is not a symbolic link"));
    // Takes the scripted dialogs away again, so they do not carry over into tests that run later
    // in the same process. The scripted pointer must not be used after this.
    ov::Dialogs::setShared(nullptr);
}

} // namespace
} // namespace cw
