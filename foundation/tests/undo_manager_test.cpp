#include "foundation/undo_manager.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using ov::UndoManager;

// Two values edited the way the application's panes edit the model: every set registers a set
// back to the old value, so undoing registers the redo.
struct Model {
    UndoManager undo;
    int a = 0;
    int b = 0;
    int changeCount = 0;

    Model() {
        undo.addChangeHandler([this](UndoManager::Change change) {
            changeCount += change == UndoManager::Change::undone ? -1 : 1;
        });
    }
    void setA(int value) {
        const int old = a;
        undo.registerUndo(&a, [this, old] { setA(old); });
        a = value;
    }
    void setB(int value) {
        const int old = b;
        undo.registerUndo(&b, [this, old] { setB(old); });
        b = value;
    }

    // Tokens: aN/bN set a or b, "[" "]" begin and end a group, "|" one turn of the event loop,
    // u r undo redo, "-" "+" disable and enable registration, xa drops a's actions, X drops all,
    // "n:Name" names the action, "manual" turns grouping by event off.
    void run(const std::string& script) {
        std::istringstream tokens(script);
        std::string token;
        while (tokens >> token) {
            if (token[0] == 'a')
                setA(std::stoi(token.substr(1)));
            else if (token[0] == 'b')
                setB(std::stoi(token.substr(1)));
            else if (token == "[")
                undo.beginUndoGrouping();
            else if (token == "]")
                undo.endUndoGrouping();
            else if (token == "|")
                UndoManager::endAutomaticGroups();
            else if (token == "u")
                undo.undo();
            else if (token == "r")
                undo.redo();
            else if (token == "-")
                undo.disableUndoRegistration();
            else if (token == "+")
                undo.enableUndoRegistration();
            else if (token == "xa")
                undo.removeAllActions(&a);
            else if (token == "X")
                undo.removeAllActions();
            else if (token.starts_with("n:"))
                undo.setActionName(token.substr(2));
            else if (token == "manual")
                undo.setGroupsByEvent(false);
            else
                FAIL() << "unknown token " << token;
        }
    }
};

struct Script {
    const char* script;
    int a;
    int b;
    std::size_t undoCount;
    std::size_t redoCount;
    int changeCount;
};

// Test names show the script, not the bytes of the record.
void PrintTo(const Script& script, std::ostream* out) {
    *out << '"' << script.script << '"';
}

class UndoManagerScript : public ::testing::TestWithParam<Script> {};

TEST_P(UndoManagerScript, EndsInTheExpectedState) {
    const Script& expected = GetParam();
    Model model;
    model.run(expected.script);
    EXPECT_EQ(model.a, expected.a);
    EXPECT_EQ(model.b, expected.b);
    EXPECT_EQ(model.undo.undoCount(), expected.undoCount);
    EXPECT_EQ(model.undo.redoCount(), expected.redoCount);
    EXPECT_EQ(model.changeCount, expected.changeCount);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, UndoManagerScript,
    ::testing::Values(
        // One group per turn of the event loop.
        Script{"a1 | a2 |", 2, 0, 2, 0, 2}, Script{"a1 a2 b3 |", 2, 3, 1, 0, 1},
        Script{"a1 a2 | u", 0, 0, 0, 1, 0},
        // Undo closes the open automatic group first.
        Script{"a1 u", 0, 0, 0, 1, 0},
        // What undoing registers is the redo, and redoing registers the undo again.
        Script{"a1 | a2 | u u r", 1, 0, 1, 1, 1}, Script{"a1 | u r u r", 1, 0, 1, 0, 1},
        // A new edit clears the redo stack; redoing does not.
        Script{"a1 | u a5 |", 5, 0, 1, 0, 1}, Script{"a1 | a2 | u u r r", 2, 0, 2, 0, 2},
        // Explicit groups: nested pairs make one entry, an empty group none.
        Script{"[ a1 [ b2 ] a3 ] [ ]", 3, 2, 1, 0, 1}, Script{"[ a1 b2 ] u", 0, 0, 0, 1, 0},
        // Undo inside an open explicit group does nothing.
        Script{"[ a1 u ]", 1, 0, 1, 0, 1},
        // Disabled registration (nested) records nothing.
        Script{"- - a1 + a2 + |", 2, 0, 0, 0, 0}, Script{"- a1 + a2 | u", 1, 0, 0, 1, 0},
        // Removing one target's actions leaves the others; an emptied entry goes.
        Script{"a1 | b7 | a2 b8 | xa", 2, 8, 2, 0, 3}, Script{"a1 | b7 | xa u u", 1, 0, 0, 1, 1},
        Script{"a1 | b7 | u X", 1, 0, 0, 0, 1},
        // Without grouping by event every registration is an entry of its own.
        Script{"manual a1 a2 u", 1, 0, 1, 1, 1}));

TEST(UndoManager, ActionNamesFollowTheEntryAcrossUndoAndRedo) {
    Model model;
    model.run("a1 n:Rename |");
    EXPECT_EQ(model.undo.undoActionName(), "Rename");
    model.run("u");
    EXPECT_EQ(model.undo.undoActionName(), "");
    EXPECT_EQ(model.undo.redoActionName(), "Rename");
    model.run("r");
    EXPECT_EQ(model.undo.undoActionName(), "Rename");
}

TEST(UndoManager, TurnClosesTheAutomaticGroupsOfEveryManager) {
    Model first;
    Model second;
    first.setA(1);
    second.setA(1);
    EXPECT_EQ(first.undo.groupingLevel(), 1);
    UndoManager::endAutomaticGroups();
    EXPECT_EQ(first.undo.groupingLevel(), 0);
    EXPECT_EQ(second.undo.groupingLevel(), 0);
    EXPECT_EQ(first.changeCount + second.changeCount, 2);
}

TEST(UndoManager, TurnLeavesAnExplicitGroupOpen) {
    Model model;
    model.run("[ a1 |");
    EXPECT_EQ(model.undo.groupingLevel(), 1);
    EXPECT_EQ(model.undo.undoCount(), 0u);
    model.run("] |");
    EXPECT_EQ(model.undo.undoCount(), 1u);
}

TEST(UndoManager, HandlerMayUndoWhatWasJustDone) {
    Model model;
    bool undone = false;
    model.undo.addChangeHandler([&](UndoManager::Change change) {
        if (change == UndoManager::Change::done && !undone) {
            undone = true;
            model.undo.undo();
        }
    });
    model.run("a4 |");
    EXPECT_EQ(model.a, 0);
    EXPECT_TRUE(model.undo.canRedo());
}

} // namespace
