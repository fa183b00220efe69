/*
 * Runs the window's commands that add packages, add files and convert between one and several
 * components, then checks the document's component list, the menus and the dialogs asked. A test
 * loads components with open(), queues an answer for each dialog it expects, and triggers the
 * command through a menu entry or directly on editCommands(). Answers have to be queued before the
 * command runs, because it asks while it is running. Results are read back as plain names and
 * paths, and undo() and redo() check that a command is one step. The document, its window and the
 * scripted dialogs are shared through the fixture.
 */
#include "app/shell/pi_doc_toolbar_controller.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/screenshot.h"
#include "foundation/notification_center.h"
#include "foundation/undo_manager.h"

#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <fstream>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Answer = ov::ScriptedDialogs;

// Tests call open() before using the menus or commands, since these helpers go through m_window.
class PackageCommandsTest : public DocumentWindowTest {
protected:
    void SetUp() override {
        DocumentWindowTest::SetUp();
        useScriptedDialogs();
    }
    // Clearing the undo actions after the components are set leaves the stack empty, so a later
    // undo() reverses the command under test and not this setup. The window opens last and so
    // starts with the finished list.
    void open(std::vector<PkgComponent> components) {
        m_document->installer().setComponents(std::move(components));
        m_document->undoManager().removeAllActions();
        openWindow();
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const PkgComponent& component : m_document->installer().components())
            all.push_back(component.name);
        return all;
    }
    [[nodiscard]] std::vector<std::string> filePaths(const std::string& uid) const {
        std::vector<std::string> paths;
        const PkgComponent component = *m_document->installer().component(uid);
        for (const PkgComponentFile& file : component.files)
            paths.push_back(file.source.path.value_or("<none>"));
        return paths;
    }
    // The add menu as it opens: "title", "-" for a separator, "title>entry|entry" for a submenu.
    QMenu& addMenu() {
        auto* button = qobject_cast<QToolButton*>(m_window->toolbarController()->toolbarItemWith(
            QLatin1String(PIDocToolbarController::kAddItem)));
        // Emitting the signal stands in for a user opening the menu, so its items follow the
        // current components before they are read.
        emit button->menu()->aboutToShow();
        return *button->menu();
    }
    // The Project menu's copy of the add menu, as it opens.
    QMenu& projectAddMenu() {
        auto* menu = m_window->findChild<QMenu*>(QStringLiteral("projectAdd"));
        emit menu->aboutToShow();
        return *menu;
    }
    // An item's text as the menu shows it: the mnemonic marker is not shown.
    static QString shown(const QAction& action) {
        QString text = action.text();
        // The marker and the character after it are matched as a pair: "&Add" becomes "Add", and a
        // doubled "&&" becomes one literal "&" instead of vanishing.
        text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
        return text;
    }
    // Disabled items get "(off)", and each submenu entry ends with a bar, the last one included:
    // Alpha and a disabled Built give "title>Alpha|Built(off)|". The enabled state of an item that
    // has a submenu is not recorded.
    std::vector<std::string> describeMenu(QMenu& menu) {
        std::vector<std::string> items;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                items.push_back("-");
                continue;
            }
            std::string item = shown(*action).toStdString();
            if (QMenu* submenu = action->menu()) {
                item += ">";
                for (QAction* entry : submenu->actions())
                    item += shown(*entry).toStdString() + (entry->isEnabled() ? "|" : "(off)|");
            } else if (!action->isEnabled()) {
                item += "(off)";
            }
            items.push_back(item);
        }
        return items;
    }
    // Follows a path such as "Add Files To…>B" by matching the first part here and recursing into
    // that item's submenu with the rest. Returns null when a part is not found. An item matched
    // before the last part must have a submenu, and a title that itself contains ">" cannot be
    // reached.
    QAction* entry(QMenu& menu, const QString& path) {
        const QStringList parts = path.split(QLatin1Char('>'));
        for (QAction* action : menu.actions()) {
            if (shown(*action) != parts.front())
                continue;
            if (parts.size() == 1)
                return action;
            return entry(*action->menu(), parts.mid(1).join(QLatin1Char('>')));
        }
        return nullptr;
    }
    // Without a turn of the event loop the automatic undo group would still be open, so it is
    // closed before undoing. settle() then lets the window catch up.
    void undo() {
        ov::UndoManager::endAutomaticGroups();
        m_document->undoManager().undo();
        settle();
    }
    void redo() {
        ov::UndoManager::endAutomaticGroups();
        m_document->undoManager().redo();
        settle();
    }
};

// A component without files, for tests in which only the uid, the name or the built package
// matters.
PkgComponent named(const std::string& uid, const std::string& name) {
    PkgComponent component = makeComponent(uid, {});
    component.name = name;
    return component;
}

TEST_F(PackageCommandsTest, AddPackageTakesTheFirstFreeName) {
    struct Case {
        std::vector<std::string> existing;
        std::string added;
    };
    // The plain name counts as the first choice, then numbers from 2 up, and gaps are filled: with
    // "Package" and "Package 3" taken, the result is "Package 2", not "Package 4".
    const Case cases[] = {
        {{"A"}, "Package"},
        {{"Package", "Package 2"}, "Package 3"},
        {{"Package 2"}, "Package"},
        {{"Package", "Package 3"}, "Package 2"},
    };
    for (const Case& c : cases) {
        // Each case gets a new document, so neither components nor undo steps carry over from the
        // one before.
        m_document = std::make_unique<PIDocument>();
        std::vector<PkgComponent> components;
        for (const std::string& name : c.existing)
            components.push_back(named(name, name));
        open(components);
        m_window->editCommands().addPackage();
        // The new component goes to the end of the list, so back() is the added one.
        EXPECT_EQ(names().back(), c.added);
        EXPECT_EQ(names().size(), c.existing.size() + 1);
        undo();
        EXPECT_EQ(names(), c.existing);
    }
}

TEST_F(PackageCommandsTest, TheAddMenuFollowsTheComponents) {
    PkgComponent built = named("C", "Built");
    // Having a built package file is what makes this component refuse files; its submenu entry is
    // shown but disabled.
    built.builtPackageFile = PkgFileReference("/tmp/Built.pkg");
    open({named("A", "Alpha")});
    // With one component there is nothing to choose between and nothing to merge, so the submenu
    // and the convert command are absent.
    EXPECT_EQ(describeMenu(addMenu()),
              (std::vector<std::string>{"Add Files\u2026", "Add Package\u2026"}));
    open({named("A", "Alpha"), named("B", "Beta"), built});
    EXPECT_EQ(
        describeMenu(addMenu()),
        (std::vector<std::string>{"Add Files To\u2026>Alpha|Beta|Built(off)|", "Add Package\u2026",
                                  "-", "Convert to Single Package\u2026"}));
    // Opening it again does not pile items up.
    EXPECT_EQ(addMenu().actions().size(), 4);
    // The Project menu offers the same commands, for the keyboard.
    EXPECT_EQ(describeMenu(projectAddMenu()), describeMenu(addMenu()));
    ov::test::saveScreenshot(addMenu(), QStringLiteral("add-menu"));
}

TEST_F(PackageCommandsTest, AddFilesGoToTheChosenComponentAsAbsolutePaths) {
    const fs::path dir = scratchFolder();
    fs::create_directories(dir / "Folder" / "inside");
    std::ofstream(dir / "Tool.app") << "x";
    open({makeComponent("A", {"a1"}), makeComponent("B", {"b1"})});
    // The selection is put in A on purpose: the files must still go to B, the component named by
    // the menu entry.
    select("file(A/a1)");
    settle();
    m_dialogs->answer(Answer::OpenAnswer{{QString::fromStdString((dir / "Folder").string()),
                                          QString::fromStdString((dir / "Tool.app").string())}});
    // The menu's entry names its component, whatever row the sidebar shows.
    entry(addMenu(), QStringLiteral("Add Files To\u2026>B"))->trigger();
    settle();
    ASSERT_EQ(m_dialogs->asked().size(), 1U);
    EXPECT_TRUE(m_dialogs->asked().front().sheet);
    EXPECT_EQ(filePaths("B"), (std::vector<std::string>{"b1.txt", (dir / "Folder").string(),
                                                        (dir / "Tool.app").string()}));
    // The folder is one entry; destinations follow the kind of file.
    EXPECT_EQ(m_document->installer().component("B")->files.back().destination, "/Applications");
    EXPECT_EQ(filePaths("A"), std::vector<std::string>{"a1.txt"});
    // Both files came from one command, so a single undo takes both away and leaves b1.txt; the
    // redo brings back two, making three.
    undo();
    EXPECT_EQ(filePaths("B"), std::vector<std::string>{"b1.txt"});
    redo();
    EXPECT_EQ(filePaths("B").size(), 3U);

    // Without a menu entry: the component selected in the sidebar; nothing for a heading or
    // for a cancelled panel.
    m_dialogs->answer(Answer::OpenAnswer{{QString::fromStdString((dir / "Tool.app").string())}});
    // No component is named and the selection is still A's file, so A grows from one file to two.
    m_window->editCommands().addFilesToPackage(std::nullopt);
    EXPECT_EQ(filePaths("A").size(), 2U);
    // An empty answer stands for a cancelled panel.
    m_dialogs->answer(Answer::OpenAnswer{});
    m_window->editCommands().addFilesToPackage(std::nullopt);
    EXPECT_EQ(filePaths("A").size(), 2U);
    // Neither a heading nor the installer row belongs to a component.
    sidebar().selectRows({rowOf("Packages:"), rowOf("installer")});
    m_window->editCommands().addFilesToPackage(std::nullopt);
    // Three panels were asked for: the one for B, the one for A and the cancelled one. The last
    // call returned before asking.
    EXPECT_EQ(m_dialogs->asked().size(), 3U);
    EXPECT_TRUE(m_dialogs->unexpected().empty());
}

TEST_F(PackageCommandsTest, FilesNeverJoinABuiltPackage) {
    PkgComponent built = named("C", "Built");
    built.builtPackageFile = PkgFileReference("/tmp/Built.pkg");
    open({built});
    EXPECT_EQ(describeMenu(addMenu()),
              (std::vector<std::string>{"Add Files\u2026(off)", "Add Package\u2026"}));
    // Calling the command directly goes round the disabled menu item, so this checks that the
    // command itself refuses before any panel appears.
    m_window->editCommands().addFilesToPackage(std::string("C"));
    EXPECT_TRUE(m_dialogs->asked().empty());
}

TEST_F(PackageCommandsTest, ConvertToSingleMergesIntoTheFirst) {
    PkgComponent a = makeComponent("A", {"a1", "a2"});
    a.requireAdminPassword = true;
    PkgComponent b = makeComponent("B", {"b1"});
    b.preInstallScript = PkgFileReference("pre.sh");
    // "shared" is in both A and B, to show that merging drops duplicates: A's list comes first,
    // then B adds only "helper", which gives shared, helper.
    b.extraFiles = {PkgFileReference("helper"), PkgFileReference("shared")};
    a.extraFiles = {PkgFileReference("shared")};
    PkgComponent c = makeComponent("C", {"c1"});
    open({a, b, c});

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Cancel")});
    m_window->editCommands().convertToSingleChoice();
    // Cancelling must leave the components as they were, which the second attempt also relies on.
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));

    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Convert")});
    m_window->editCommands().convertToSingleChoice();
    ASSERT_EQ(m_dialogs->asked().size(), 2U);
    const auto& asked = m_dialogs->asked().back();
    EXPECT_EQ(asked.text, QStringLiteral("Convert to Single Package will merge all packages."));
    // What cannot be kept is named before it goes.
    EXPECT_TRUE(asked.informativeText.contains(QStringLiteral("\u201CB\u201D")));
    // C has only a file, which the merge keeps, so it is not named. B is named because its
    // pre-install script is lost.
    EXPECT_FALSE(asked.informativeText.contains(QStringLiteral("\u201CC\u201D")));
    const std::vector<PkgComponent>& merged = m_document->installer().components();
    ASSERT_EQ(merged.size(), 1U);
    // The first component survives with its own uid and settings; the files of the others follow
    // its own in component order.
    EXPECT_EQ(merged[0].uid, "A");
    EXPECT_TRUE(merged[0].requireAdminPassword);
    EXPECT_EQ(filePaths("A"), (std::vector<std::string>{"a1.txt", "a2.txt", "b1.txt", "c1.txt"}));
    EXPECT_EQ(merged[0].extraFiles, (std::vector<PkgFileReference>{PkgFileReference("shared"),
                                                                   PkgFileReference("helper")}));
    EXPECT_FALSE(merged[0].preInstallScript);
    // The merge is one undo step: the removed components return together, in their old order.
    undo();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(PackageCommandsTest, ConvertToSingleKeepsABuiltPackageFirstAndSaysWhatGoes) {
    PkgComponent built = named("C", "Built");
    built.builtPackageFile = PkgFileReference("/tmp/Built.pkg");
    // The built package comes first, so it is the one that survives. It takes no files, so A's
    // file is lost and the alert has to name A.
    open({built, makeComponent("A", {"a1"})});
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Convert")});
    m_window->editCommands().convertToSingleChoice();
    EXPECT_TRUE(
        m_dialogs->asked().back().informativeText.contains(QStringLiteral("\u201CA\u201D")));
    ASSERT_EQ(m_document->installer().components().size(), 1U);
    EXPECT_TRUE(m_document->installer().components()[0].files.empty());
}

TEST_F(PackageCommandsTest, ConvertToMultipleAddsAFreelyNamedComponent) {
    open({named("A", "Package")});
    m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Cancel")});
    m_window->editCommands().convertToMultipleChoices();
    EXPECT_EQ(names(), std::vector<std::string>{"Package"});
    // Converted components are numbered in words, unlike those from addPackage: "Package Two" is
    // taken after the first round, so the second gives "Package Three".
    for (const char* expected : {"Package Two", "Package Three"}) {
        m_dialogs->answer(Answer::AlertAnswer{QStringLiteral("Convert")});
        m_window->editCommands().convertToMultipleChoices();
        // Closes the undo group after each conversion. Otherwise both could fall into one group,
        // and the undo below would remove "Package Two" as well.
        ov::UndoManager::endAutomaticGroups();
        EXPECT_EQ(names().back(), expected);
    }
    EXPECT_EQ(m_dialogs->asked().back().text,
              QStringLiteral("Converting to Multiple Choices will add a second package."));
    undo();
    EXPECT_EQ(names(), (std::vector<std::string>{"Package", "Package Two"}));
}

TEST_F(PackageCommandsTest, ReplacingWithAnEqualListRegistersNothing) {
    open({named("A", "Alpha"), named("B", "Beta")});
    int notifications = 0;
    const ov::ObservationToken token = ov::NotificationCenter::defaultCenter().addObserver(
        PkgInstaller::ComponentsDidChange(), nullptr, std::nullopt,
        [&](const ov::Notification&) { ++notifications; });
    // Passing the current list back must be recognised as no change: no undo action, no edited
    // mark and no notification.
    m_document->editor().replaceComponents(m_document->installer().components(), {});
    ov::UndoManager::endAutomaticGroups();
    // Gives a late notification the chance to arrive before the counter is read.
    settle();
    // This can be tested because open() emptied the undo stack.
    EXPECT_FALSE(m_document->undoManager().canUndo());
    EXPECT_FALSE(m_document->isDocumentEdited());
    EXPECT_EQ(notifications, 0);

    // A list that differs in any field is a change, undone in one step.
    std::vector<PkgComponent> renamed = m_document->installer().components();
    // Only a name differs; uids, order and length stay equal, so a comparison by uid or by size
    // would miss the change.
    renamed[1].name = "Gamma";
    m_document->editor().replaceComponents(renamed, {});
    ov::UndoManager::endAutomaticGroups();
    settle();
    EXPECT_TRUE(m_document->isDocumentEdited());
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Gamma"}));
    undo();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));
}

} // namespace
} // namespace cw::test
