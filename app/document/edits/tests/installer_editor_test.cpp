/*
 * Puts edits of an installer through the editor and checks three results at once: the model, the
 * undo stack and the notices posted. The first tests look at the change record alone, both how it
 * is computed from two component lists and how it survives a trip through a notification. The
 * fixture then ties an installer, an undo manager, an editor and an observer together; a test runs
 * an edit through step() and reads what arrived in m_notices. The last test makes its own set-up,
 * because it needs an editor that can swap the whole installer object.
 */
#include "app/document/edits/installer_editor.h"
#include "app/model/pkg_installer.h"
#include "foundation/undo_manager.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

// The destination is fixed, so two calls with the same uid and path describe the same file. The
// "files" case further down builds f1 afresh and relies on it not being reported as changed.
PkgComponentFile file(const std::string& uid, const std::string& path) {
    return PkgComponentFile(uid, PkgFileReference(path), "/Applications");
}

// Fields that are not set here keep the defaults of PkgComponent, so components differ just in
// what a test gives them.
PkgComponent component(const std::string& uid, const std::string& name,
                       std::vector<PkgComponentFile> files = {}) {
    PkgComponent result;
    result.uid = uid;
    result.name = name;
    result.files = std::move(files);
    return result;
}

TEST(InstallerChange, NamesTheComponentsAndFilesThatDiffer) {
    using Kind = InstallerChange::Kind;
    const PkgComponent a = component("a", "A", {file("f1", "one"), file("f2", "two")});
    const PkgComponent b = component("b", "B", {file("f3", "three")});
    // The variants are copies of `a` that keep its uid, so between() has to pair old and new by
    // uid and then compare contents.
    PkgComponent renamed = a;
    renamed.name = "Renamed";
    PkgComponent fileMoved = a;
    // Index 1 is f2. Its neighbour f1 stays equal and must not be named.
    fileMoved.files[1].destination = "/Library";
    PkgComponent fileAdded = a;
    fileAdded.files.push_back(file("f9", "nine"));
    PkgComponent fileRemoved = a;
    // Erasing f1 moves f2 from index 1 to index 0. The case still expects f1 alone, so files are
    // matched by uid and not by position.
    fileRemoved.files.erase(fileRemoved.files.begin());
    struct Case {
        const char* what;
        std::vector<PkgComponent> before, after;
        std::vector<std::string> componentUIDs, fileUIDs;
    };
    // Adding or removing a component names its files as well: from {a, b} to {b} gives component a
    // with f1 and f2. Swapping the two components gives two empty lists, so order by itself does
    // not count as a difference here.
    const Case cases[] = {
        {"nothing", {a, b}, {a, b}, {}, {}},
        {"a setting", {a, b}, {renamed, b}, {"a"}, {}},
        {"a file changed", {a, b}, {fileMoved, b}, {"a"}, {"f2"}},
        {"a file added", {a, b}, {fileAdded, b}, {"a"}, {"f9"}},
        {"a file removed", {a, b}, {fileRemoved, b}, {"a"}, {"f1"}},
        {"a component added", {a}, {a, b}, {"b"}, {"f3"}},
        {"a component removed", {a, b}, {b}, {"a"}, {"f1", "f2"}},
        {"reordered only", {a, b}, {b, a}, {}, {}},
    };
    for (const Case& c : cases) {
        // The kind is handed in by the caller; these cases check the uid lists and leave the kind
        // alone.
        const InstallerChange change = InstallerChange::between(c.before, c.after, Kind::files);
        EXPECT_EQ(change.componentUIDs, c.componentUIDs) << c.what;
        EXPECT_EQ(change.fileUIDs, c.fileUIDs) << c.what;
    }
}

TEST(InstallerChange, TravelsThroughTheNoticeIntact) {
    InstallerChange change;
    change.kind = InstallerChange::Kind::files;
    change.componentUIDs = {"a"};
    change.fileUIDs = {"f1", "f2"};
    ov::Notification notification{InstallerEditor::DidEdit(), nullptr, change.userInfo()};
    EXPECT_EQ(InstallerChange::fromNotification(notification), change);
    // A notification with another name and no user info gives a default change, not an error, so
    // an observer can decode whatever it receives.
    EXPECT_EQ(InstallerChange::fromNotification({"x", nullptr, {}}), InstallerChange{});
}

// Member order matters. The editor's initializer uses m_undo, which is declared before it, and the
// observation token comes last, so it is destroyed before the m_notices vector that its callback
// writes to.
class InstallerEditorTest : public ::testing::Test {
protected:
    InstallerEditorTest() {
        // Groups are opened and closed by step() alone; with grouping by event on, the steps would
        // depend on an event loop that these tests do not run.
        m_undo.setGroupsByEvent(false);
        // The components are set before the observer is added, so this set-up cannot show up in
        // m_notices.
        m_installer.setComponents({component("a", "A", {file("f1", "one")}), component("b", "B")});
        m_observation = ov::NotificationCenter::defaultCenter().addObserver(
            InstallerEditor::DidEdit(), &m_installer, std::nullopt,
            [this](const ov::Notification& notification) {
                m_notices.push_back(InstallerChange::fromNotification(notification));
            });
    }

    // Runs `edit` as one undo step, as one turn of the event loop would.
    template <class Edit> bool step(Edit edit) {
        // The edit's own result is handed back, which lets a test tell a real change from an edit
        // that did nothing.
        m_undo.beginUndoGrouping();
        const bool changed = edit();
        m_undo.endUndoGrouping();
        return changed;
    }

    PkgInstaller m_installer;
    ov::UndoManager m_undo;
    InstallerEditor m_editor{[this]() -> PkgInstaller& { return m_installer; }, m_undo};
    std::vector<InstallerChange> m_notices;
    ov::ObservationToken m_observation;
};

TEST_F(InstallerEditorTest, AnEqualValueRecordsNothingAndPostsNothing) {
    const std::vector<PkgComponent> same = m_installer.components();
    EXPECT_FALSE(step([&] { return m_editor.replaceComponents(same, "Edit"); }));
    EXPECT_FALSE(step([&] { return m_editor.updateComponent(same[0], "Edit"); }));
    EXPECT_FALSE(step([&] { return m_editor.replaceFiles("a", same[0].files, "Edit"); }));
    // An unknown uid is answered like an equal value: false, with nothing recorded.
    EXPECT_FALSE(step([&] { return m_editor.replaceFiles("missing", {}, "Edit"); }));
    EXPECT_FALSE(step([&] { return m_editor.updateComponent(component("missing", "M"), "E"); }));
    // Five groups were opened and closed by now. None of them may leave an undo step behind, or
    // the user would get an Undo that does nothing.
    EXPECT_FALSE(m_undo.canUndo());
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(InstallerEditorTest, EachEditIsOneNamedStepThatUndoesAndRedoes) {
    PkgComponent renamed = m_installer.components()[0];
    renamed.name = "Renamed";
    struct Case {
        const char* what;
        std::function<bool(InstallerEditor&)> edit;
        InstallerChange expected;
        std::string actionName;
    };
    // The expected uids assume that each case starts from a with f1 and b without files. Adding f2
    // to a names f2 alone, since f1 is unchanged; keeping just b names a and its f1 as removed.
    const Case cases[] = {
        {"component",
         [&](InstallerEditor& editor) { return editor.updateComponent(renamed, "Rename"); },
         {InstallerChange::Kind::component, {"a"}, {}},
         "Rename"},
        {"files",
         [](InstallerEditor& editor) {
             return editor.replaceFiles("a", {file("f1", "one"), file("f2", "two")}, "Add Files");
         },
         {InstallerChange::Kind::files, {"a"}, {"f2"}},
         "Add Files"},
        {"list",
         [](InstallerEditor& editor) {
             return editor.replaceComponents({component("b", "B")}, "Remove");
         },
         {InstallerChange::Kind::componentList, {"a"}, {"f1"}},
         "Remove"},
    };
    for (const Case& c : cases) {
        const std::vector<PkgComponent> before = m_installer.components();
        // The case before left notices from its edit, undo, redo and last undo; without this the
        // count of one below would fail.
        m_notices.clear();
        ASSERT_TRUE(step([&] { return c.edit(m_editor); })) << c.what;
        const std::vector<PkgComponent> after = m_installer.components();
        EXPECT_NE(after, before) << c.what;
        ASSERT_EQ(m_notices.size(), 1u) << c.what;
        EXPECT_EQ(m_notices[0], c.expected) << c.what;
        EXPECT_EQ(m_undo.undoActionName(), c.actionName) << c.what;

        m_undo.undo();
        EXPECT_EQ(m_installer.components(), before) << c.what;
        EXPECT_EQ(m_notices.size(), 2u) << "the undo posts its own notice: " << c.what;
        m_undo.redo();
        EXPECT_EQ(m_installer.components(), after) << c.what;
        // Puts the starting components back for the next case.
        m_undo.undo();
    }
}

// A component edit must undo by restoring that one component. A step that put back the whole old
// list would also return the second component to "B".
TEST_F(InstallerEditorTest, UndoingAComponentEditLeavesTheOtherComponentsAlone) {
    PkgComponent renamed = m_installer.components()[0];
    renamed.name = "Renamed";
    step([&] { return m_editor.updateComponent(renamed, "Rename"); });
    // Another component changes outside this step (say, by a later edit of its own).
    PkgComponent other = m_installer.components()[1];
    other.name = "Changed elsewhere";
    // This goes straight to the model and past the editor, so the undo below still meets the
    // rename as its latest step.
    m_installer.update(other);

    m_undo.undo();
    EXPECT_EQ(m_installer.components()[0].name, "A");
    EXPECT_EQ(m_installer.components()[1].name, "Changed elsewhere");
}

// The undo manager can hold a step longer than its editor lives. Undoing such a step must neither
// reach into the destroyed editor nor change the installer.
TEST_F(InstallerEditorTest, StepsOutlivingTheEditorDoNothing) {
    auto editor = std::make_unique<InstallerEditor>(
        [this]() -> PkgInstaller& { return m_installer; }, m_undo);
    step([&] { return editor->replaceComponents({}, "Remove All"); });
    // Taken after the edit: if the undo still took effect, A and B would return and the comparison
    // would fail.
    const std::vector<PkgComponent> emptied = m_installer.components();
    editor.reset();
    m_undo.undo();
    EXPECT_EQ(m_installer.components(), emptied);
}

TEST_F(InstallerEditorTest, SettingEditsAreNamedStepsThatSkipEqualValues) {
    using Kind = InstallerChange::Kind;
    struct Case {
        const char* what;
        std::function<bool(InstallerEditor&)> edit;
        std::function<std::string(const PkgInstaller&)> read;
    };
    // The `auto&` return type hands out the member itself. With a copy, the editor would change a
    // temporary and the installer would stay as it was.
    const auto identifier = [](PkgInstaller & installer) -> auto& {
        return installer.identifier;
    };
    const auto memory = [](PkgInstaller & installer) -> auto& {
        return installer.options.minMemoryGB;
    };
    // `read` turns each setting into text, so that members of different types can share one loop;
    // an unset optional reads as "-".
    const Case cases[] = {
        {"a member",
         [&](InstallerEditor& editor) {
             return editor.setSetting(identifier, std::optional<std::string>("com.example"),
                                      "Identifier");
         },
         [](const PkgInstaller& installer) { return installer.identifier.value_or("-"); }},
        {"an option",
         [&](InstallerEditor& editor) {
             return editor.setSetting(memory, std::int64_t{8}, "Memory");
         },
         [](const PkgInstaller& installer) {
             return std::to_string(installer.options.minMemoryGB);
         }},
        {"the name", [](InstallerEditor& editor) { return editor.rename("Renamed", "Rename"); },
         [](const PkgInstaller& installer) { return installer.name(); }},
        {"the signing",
         [](InstallerEditor& editor) {
             return editor.setGatekeeper(GatekeeperScheme::codeSignOnly, "Developer", {}, "Sign");
         },
         [](const PkgInstaller& installer) { return installer.codeSigningIdentity.value_or("-"); }},
    };
    for (const Case& c : cases) {
        const std::string before = c.read(m_installer);
        const std::vector<PkgComponent> components = m_installer.components();
        m_notices.clear();
        ASSERT_TRUE(step([&] { return c.edit(m_editor); })) << c.what;
        const std::string after = c.read(m_installer);
        EXPECT_NE(after, before) << c.what;
        EXPECT_EQ(m_installer.components(), components) << c.what;
        ASSERT_EQ(m_notices.size(), 1u) << c.what;
        EXPECT_EQ(m_notices[0], (InstallerChange{Kind::settings, {}, {}})) << c.what;

        // The same edit run again meets a value that is already there, so it reports false and the
        // notice count stays at one.
        EXPECT_FALSE(step([&] { return c.edit(m_editor); })) << "again: " << c.what;
        EXPECT_EQ(m_notices.size(), 1u) << c.what;

        m_undo.undo();
        EXPECT_EQ(c.read(m_installer), before) << c.what;
        m_undo.redo();
        EXPECT_EQ(c.read(m_installer), after) << c.what;
        m_undo.undo();
        // The edit, the undo, the redo and the last undo post one notice each, and the repeated
        // edit posts none: four in all.
        EXPECT_EQ(m_notices.size(), 4u) << "undo and redo post too: " << c.what;
    }
}

// When the scheme is equal, the whole call is a no-op, even though the identity passed in differs:
// "Kept" is not replaced by "Other".
TEST_F(InstallerEditorTest, AnEqualSigningSchemeKeepsTheIdentities) {
    m_installer.gatekeeperScheme = GatekeeperScheme::codeSignOnly;
    m_installer.codeSigningIdentity = "Kept";
    EXPECT_FALSE(step([&] {
        return m_editor.setGatekeeper(GatekeeperScheme::codeSignOnly, "Other", {}, "Sign");
    }));
    EXPECT_EQ(m_installer.codeSigningIdentity, "Kept");
}

TEST(InstallerEditorReplacing, ReplacesTheWholeInstallerAndUndoBringsItBack) {
    ov::UndoManager undo;
    undo.setGroupsByEvent(false);
    std::unique_ptr<PkgInstaller> held = std::make_unique<PkgInstaller>();
    held->setName("Old");
    const std::string oldUID = held->uid();
    // The first function looks `held` up on each call, so after a swap it yields the new
    // installer; a reference taken once would dangle. The last function takes ownership of the
    // incoming installer.
    InstallerEditor editor(
        [&]() -> PkgInstaller& { return *held; }, undo,
        [&](std::unique_ptr<PkgInstaller> installer) { held = std::move(installer); });
    std::vector<std::pair<const void*, InstallerChange::Kind>> notices;
    // No object filter here: the installer that the notices are about changes with the swap, so
    // filtering on the old one would miss them.
    const ov::ObservationToken observation = ov::NotificationCenter::defaultCenter().addObserver(
        InstallerEditor::DidEdit(), nullptr, std::nullopt, [&](const ov::Notification& notice) {
            notices.emplace_back(notice.object, InstallerChange::fromNotification(notice).kind);
        });

    undo.beginUndoGrouping();
    auto replacement = std::make_unique<PkgInstaller>();
    replacement->setName("New");
    EXPECT_TRUE(editor.replaceInstaller(std::move(replacement), "Replace"));
    undo.endUndoGrouping();
    EXPECT_EQ(held->name(), "New");
    ASSERT_EQ(notices.size(), 1u);
    // The notice names the new installer as its object, so an observer that follows it finds the
    // installer now in use.
    EXPECT_EQ(notices[0], std::make_pair(static_cast<const void*>(held.get()),
                                         InstallerChange::Kind::installer));

    undo.undo();
    EXPECT_EQ(held->name(), "Old");
    // The name alone could be copied into a fresh installer; the uid shows that the old identity
    // came back.
    EXPECT_EQ(held->uid(), oldUID);
    undo.redo();
    EXPECT_EQ(held->name(), "New");
}

} // namespace
} // namespace cw
