/*
 * Checks which items an open panel lets the user choose, enter or not use at all, given its
 * options. A fixture builds real files and folders on disk, because the answers depend on what
 * each path is. The first test asks the rule functions directly with a table of cases; the other
 * two drive a real QFileDialog found under its parent widget and wait for the callback with the
 * chosen paths.
 */
#include "appkit/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder with a text file, a PNG, a plain folder, an application bundle and an RTFD.
class OpenPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs that overlap from sharing a folder.
        m_folder = fs::temp_directory_path() / ("cw-open-panel-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(m_folder);
        // Creates the missing parents too, so this call also makes m_folder itself.
        fs::create_directories(m_folder / "Plain Folder");
        fs::create_directories(m_folder / "Tool.app" / "Contents" / "MacOS");
        fs::create_directories(m_folder / "Notes.rtfd");
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the test body starts.
        std::ofstream(m_folder / "read me.txt") << "text";
        std::ofstream(m_folder / "picture.png") << "png";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // An empty name gives the folder itself, which the panel tests use as the starting directory.
    [[nodiscard]] QString path(const std::string& name) const {
        return QString::fromStdString((m_folder / name).string());
    }

    fs::path m_folder;
};

// Each set of options differs from the default in just the fields named here, so a failing row
// points to the setting behind it.
TEST_F(OpenPanelTest, ChoiceFollowsTheModeTheItemAndTheAllowedTypes) {
    using ov::OpenPanelChoice;
    ov::OpenPanelOptions files;
    ov::OpenPanelOptions filesAndPackages;
    filesAndPackages.packagesAsItems = true;
    ov::OpenPanelOptions filesAndFolders;
    filesAndFolders.chooseFilesAndFolders = true;
    filesAndFolders.packagesAsItems = true;
    ov::OpenPanelOptions folders;
    folders.chooseFolders = true;
    ov::OpenPanelOptions applications;
    applications.packagesAsItems = true;
    applications.allowedContentTypes = {QStringLiteral("com.apple.application-bundle")};
    ov::OpenPanelOptions text;
    text.allowedContentTypes = {QStringLiteral("public.text")};

    struct Case {
        // Held by reference: the options above must stay alive as long as the table does.
        const ov::OpenPanelOptions& options;
        std::string item;
        OpenPanelChoice choice;
    };
    // The same item gets different answers by mode: "Tool.app" is browsed like a folder by
    // default, but chosen once packages count as items. With a type filter a package of the wrong
    // type is refused, while a plain folder can still be entered to reach matches inside it.
    const std::vector<Case> cases = {
        {files, "read me.txt", OpenPanelChoice::choose},
        {files, "Plain Folder", OpenPanelChoice::browse},
        {files, "Tool.app", OpenPanelChoice::browse},
        {files, "missing.txt", OpenPanelChoice::refuse},
        {filesAndPackages, "Tool.app", OpenPanelChoice::choose},
        {filesAndPackages, "Notes.rtfd", OpenPanelChoice::choose},
        {filesAndPackages, "Plain Folder", OpenPanelChoice::browse},
        {filesAndFolders, "Plain Folder", OpenPanelChoice::choose},
        {filesAndFolders, "Tool.app", OpenPanelChoice::choose},
        {filesAndFolders, "picture.png", OpenPanelChoice::choose},
        {folders, "Plain Folder", OpenPanelChoice::choose},
        {folders, "read me.txt", OpenPanelChoice::refuse},
        {applications, "Tool.app", OpenPanelChoice::choose},
        {applications, "Notes.rtfd", OpenPanelChoice::refuse},
        {applications, "read me.txt", OpenPanelChoice::refuse},
        {applications, "Plain Folder", OpenPanelChoice::browse},
        // Conformance: plain text is a kind of text; a PNG is not.
        {text, "read me.txt", OpenPanelChoice::choose},
        {text, "picture.png", OpenPanelChoice::refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ov::openPanelChoice(c.options, path(c.item)), c.choice) << c.item;

    // Being listed is not the same as being choosable: the plain folder is shown here although the
    // table above only lets it be browsed.
    EXPECT_TRUE(ov::openPanelLists(applications, path("Plain Folder")));
    EXPECT_TRUE(ov::openPanelLists(applications, path("Tool.app")));
    EXPECT_FALSE(ov::openPanelLists(applications, path("Notes.rtfd")));
    EXPECT_FALSE(ov::openPanelLists(applications, path("read me.txt")));
    EXPECT_TRUE(ov::openPanelLists(files, path("read me.txt")));
}

// The real panel: "Open" with a folder selected chooses it when folders are items too.
TEST_F(OpenPanelTest, TheQtPanelChoosesASelectedFolderOrApplication) {
    for (const std::string item : {"Plain Folder", "Tool.app", "read me.txt"}) {
        // A new parent for each item means findChild can only find the dialog of this round.
        QWidget parent;
        ov::OpenPanelOptions options;
        options.directory = path("");
        options.chooseFilesAndFolders = true;
        options.packagesAsItems = true;
        options.allowsMultipleSelection = false;
        std::optional<QStringList> answer;
        // The QtDialogs object is a temporary that is gone after this statement, so the dialog and
        // the callback must work without it.
        ov::QtDialogs().runOpenPanel(&parent, options,
                                     [&](const QStringList& paths) { answer = paths; });
        auto* dialog = parent.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        // Selects by full path, for a folder just as for a file.
        dialog->selectFile(path(item));
        // As the "Open" button does.
        QMetaObject::invokeMethod(dialog, "accept");
        // Runs pending events first, so that an answer delivered through the event loop is counted
        // as well.
        QApplication::processEvents();
        ASSERT_TRUE(answer.has_value()) << item;
        // Exactly one path is expected: the folder itself, not its contents or the starting
        // directory.
        EXPECT_EQ(*answer, QStringList{path(item)}) << item;
    }
}

// Only packagesAsItems is set here, the combination for which the table above expects "Tool.app"
// to be chosen.
TEST_F(OpenPanelTest, OpeningAnApplicationFolderChoosesItInsteadOfBrowsing) {
    QWidget parent;
    ov::OpenPanelOptions options;
    options.directory = path("");
    options.packagesAsItems = true;
    std::optional<QStringList> answer;
    ov::QtDialogs().runOpenPanel(&parent, options,
                                 [&](const QStringList& paths) { answer = paths; });
    auto* dialog = parent.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    // What a double click on the folder does.
    dialog->setDirectory(path("Tool.app"));
    // Emitted by hand because this signal reports that the user entered a directory, and no user
    // does so here.
    emit dialog->directoryEntered(path("Tool.app"));
    QApplication::processEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringList{path("Tool.app")});
}

} // namespace
