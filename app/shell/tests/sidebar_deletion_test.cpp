/*
 * Puts a real document window on two components, A with files a1 and a2 and B with b1, then
 * deletes rows by key, by toolbar click and by context menu. Results are read back as row texts
 * such as "file(A/a1)", so a test compares what the sidebar lists rather than how the model stores
 * it. The helpers that select, press and undo settle before they return, which lets the next line
 * read rows that match the document. An undo after a deletion must bring back the starting rows,
 * and the table of cases relies on this to share one window.
 */
#include "app/shell/pi_doc_toolbar_controller.h"
#include "app/shell/tests/document_window_test_support.h"
#include "foundation/undo_manager.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace cw::test {
namespace {

class SidebarDeletionTest : public DocumentWindowTest {
protected:
    void SetUp() override {
        DocumentWindowTest::SetUp();
        m_document->installer().setComponents(
            {makeComponent("A", {"a1", "a2"}), makeComponent("B", {"b1"})});
        // Filling the installer above may itself be undoable. Clearing the stack leaves the
        // deletion under test as the step that undo() takes back.
        m_document->undoManager().removeAllActions();
        openWindow();
    }
    // Looks up the row numbers at the moment of the call, because a deletion or an undo shifts the
    // rows below it.
    void selectAll(const std::vector<std::string>& names) {
        std::set<int> indexes;
        for (const std::string& name : names)
            indexes.insert(rowOf(name));
        sidebar().selectRows(indexes);
        settle();
    }
    void press(int key) {
        // The event goes straight to the table, so the test does not depend on which widget has
        // the focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(sidebar().itemsTableView(), &event);
        settle();
    }
    [[nodiscard]] bool removeEnabled() const {
        return m_window->toolbarController()
            ->toolbarItemWith(QLatin1String(PIDocToolbarController::kRemoveItem))
            ->isEnabled();
    }
    // Keeps the rows for components and their files and drops fixed rows such as "installer" and
    // "Packages:". Calling rfind with position 0 tests for a prefix, so "package(A)" passes and
    // "Packages:" does not. A component without files contributes a "noFiles(...)" row.
    [[nodiscard]] std::vector<std::string> componentRows() const {
        std::vector<std::string> found;
        for (const std::string& row : rows()) {
            if (row.rfind("package(", 0) == 0 || row.rfind("file(", 0) == 0 ||
                row.rfind("noFiles(", 0) == 0)
                found.push_back(row);
        }
        return found;
    }
    void undo() {
        // Automatic groups are ended first so that undo() works on a finished step.
        ov::UndoManager::endAutomaticGroups();
        m_document->undoManager().undo();
        settle();
    }
};

// The rows after SetUp(), in display order. Vectors are compared element by element, so this must
// change together with the components made there.
const std::vector<std::string> kAll = {"package(A)", "file(A/a1)", "file(A/a2)", "package(B)",
                                       "file(B/b1)"};

TEST_F(SidebarDeletionTest, WhatASelectionDeletes) {
    struct Case {
        std::vector<std::string> selection;
        int key;
        bool deletable;
        std::vector<std::string> after;
    };
    // The cases run in order on one window, and each expects to begin with the rows of kAll. In
    // the last one the selection is deletable but the key is not a delete key, which is why
    // deletable is true and the rows stay.
    const Case cases[] = {
        // Files of two components: both go, with one undo step.
        {{"file(A/a1)", "file(B/b1)"},
         Qt::Key_Backspace,
         true,
         {"package(A)", "file(A/a2)", "package(B)", "noFiles(B)"}},
        {{"file(A/a2)"},
         Qt::Key_Delete,
         true,
         {"package(A)", "file(A/a1)", "package(B)", "file(B/b1)"}},
        // A whole component, while another remains.
        {{"package(A)"}, Qt::Key_Backspace, true, {"package(B)", "file(B/b1)"}},
        // Mixed or foreign rows: nothing, and the key goes to the table.
        {{"file(A/a1)", "package(B)"}, Qt::Key_Backspace, false, kAll},
        {{"installer"}, Qt::Key_Backspace, false, kAll},
        // Other keys do nothing.
        {{"file(A/a1)"}, Qt::Key_X, true, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection.front() + " " + std::to_string(c.key));
        selectAll(c.selection);
        EXPECT_EQ(sidebar().canDeleteSelection(), c.deletable);
        // The toolbar item and the sidebar's own answer have to agree for the same selection.
        EXPECT_EQ(removeEnabled(), c.deletable);
        press(c.key);
        EXPECT_EQ(componentRows(), c.after);
        // A case that leaves the rows alone has made no step to take back, so undo runs just for
        // those that deleted something. It also restores the start for the next case.
        if (c.after != kAll) {
            undo();
            EXPECT_EQ(componentRows(), kAll);
        }
    }
}

TEST_F(SidebarDeletionTest, DeletingEveryComponentLeavesADefaultOneAndTheRemoveItemDeletes) {
    selectAll({"package(A)", "package(B)"});
    ASSERT_TRUE(removeEnabled());
    qobject_cast<QToolButton*>(m_window->toolbarController()->toolbarItemWith(
                                   QLatin1String(PIDocToolbarController::kRemoveItem)))
        ->click();
    settle();
    // Stops the test here on a wrong count, since front() on an empty vector is undefined.
    ASSERT_EQ(m_document->installer().components().size(), 1u);
    EXPECT_EQ(m_document->installer().components().front().name, "Package");
    // One undo brings back A and B and also takes away the default component, so the replacement
    // belongs to the same step as the deletion.
    undo();
    EXPECT_EQ(componentRows(), kAll);

    // A single component cannot go.
    m_document->installer().setComponents({makeComponent("A", {"a1"})});
    // The sidebar has to list the new component before its row can be looked up.
    settle();
    selectAll({"package(A)"});
    EXPECT_FALSE(sidebar().canDeleteSelection());
    EXPECT_FALSE(removeEnabled());
}

TEST_F(SidebarDeletionTest, TheContextMenuActsOnTheClickedFileRowOnly) {
    for (const char* row : {"package(A)", "installer", "Packages:"}) {
        // The caller owns the menu that makeContextMenu() returns.
        std::unique_ptr<QMenu> menu(sidebar().makeContextMenu(rowOf(row)));
        EXPECT_TRUE(menu->isEmpty()) << row;
    }
    // The selection and the clicked row differ on purpose: a1 is selected while the menu is made
    // for b1. Removing b1 and keeping a1 shows that the menu follows the click.
    selectAll({"file(A/a1)"});
    std::unique_ptr<QMenu> menu(sidebar().makeContextMenu(rowOf("file(B/b1)")));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Show in File Manager"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Remove"));
    actions[0]->trigger();
    // The example's files are relative and the document has no folder: nothing to reveal.
    EXPECT_TRUE(m_workspace->requests().empty());
    actions[1]->trigger();
    settle();
    EXPECT_EQ(componentRows(), (std::vector<std::string>{"package(A)", "file(A/a1)", "file(A/a2)",
                                                         "package(B)", "noFiles(B)"}));
    // The selection on a1 survives the removal of another row.
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"file(A/a1)"});
}

TEST_F(SidebarDeletionTest, ShowInFinderRevealsAnAbsoluteFile) {
    PkgComponent component = makeComponent("C", {});
    component.files.emplace_back("c1", PkgFileReference::absolute("/etc/hostname", std::nullopt),
                                 "/Applications");
    // Replaces A and B, so file(C/c1) is the sole file row. Its absolute path can be located
    // without a project folder, unlike the relative files in the test before.
    m_document->installer().setComponents({component});
    settle();
    std::unique_ptr<QMenu> menu(sidebar().makeContextMenu(rowOf("file(C/c1)")));
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[0]->trigger();
    ASSERT_EQ(m_workspace->requests().size(), 1u);
    EXPECT_EQ(m_workspace->requests()[0].kind, QStringLiteral("reveal"));
    EXPECT_EQ(m_workspace->requests()[0].first, QStringLiteral("/etc/hostname"));
}

} // namespace
} // namespace cw::test
