// An undo manager: closures registered on a target, kept in groups on an undo and a redo stack.
//
// Semantics:
//  1. registerUndo() adds the closure to the open group. While undoing, registrations go to the
//     group that becomes the redo entry; while redoing, to the group that becomes the undo entry.
//     A registration outside undo and redo clears the redo stack.
//  2. Groups: beginUndoGrouping()/endUndoGrouping() nest; only the outermost pair makes an entry,
//     an empty group makes none. With groupsByEvent() (the default) a registration outside any
//     group opens one that endAutomaticGroups() closes; the application calls that when its event
//     loop is about to block, so each turn of the loop is one undo step.
//  3. undo()/redo() first close an automatic group that is still open, then run the top entry's
//     closures, last registered first. The entry's action name passes to the entry the closures
//     register.
//  4. While registration is disabled (the disable calls nest) registrations are dropped.
//  5. Change handlers run after a group is closed (done), after undo() (undone) and after redo()
//     (redone); not for empty groups, nor for groups closed while undoing or redoing.
//
// Thread rules: one thread (the main thread in the application). Closures and handlers may
// register, undo or remove actions; undo() and redo() do nothing while an undo or redo runs.
// Nothing here throws; a closure must not throw.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ov {

class UndoManager {
public:
    using Action = std::function<void()>;
    // Identifies whose actions a closure belongs to; only compared, never dereferenced.
    using Target = const void*;

    enum class Change { done, undone, redone };
    using ChangeHandler = std::function<void(Change)>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void registerUndo(Target target, Action action);
    // Names the open group, or the top undo entry when no group is open.
    void setActionName(std::string name);
    [[nodiscard]] std::string undoActionName() const;
    [[nodiscard]] std::string redoActionName() const;

    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    void undo();
    void redo();
    [[nodiscard]] bool isUndoing() const;
    [[nodiscard]] bool isRedoing() const;
    [[nodiscard]] std::size_t undoCount() const;
    [[nodiscard]] std::size_t redoCount() const;

    void beginUndoGrouping();
    void endUndoGrouping();
    [[nodiscard]] int groupingLevel() const;
    [[nodiscard]] bool groupsByEvent() const;
    void setGroupsByEvent(bool groupsByEvent);
    // Closes the automatic group of every undo manager of this thread that has one open.
    static void endAutomaticGroups();

    void disableUndoRegistration();
    void enableUndoRegistration();
    [[nodiscard]] bool isUndoRegistrationEnabled() const;

    // Empties both stacks and drops an open group.
    void removeAllActions();
    // Drops the target's closures from every entry (and from the open group); entries left empty
    // go.
    void removeAllActions(Target target);

    // Returns a token for removeChangeHandler().
    int addChangeHandler(ChangeHandler handler);
    void removeChangeHandler(int token);

    struct State;

private:
    void runTopEntry(bool undoing);

    std::unique_ptr<State> m_state;
};

} // namespace ov
