/*
 * Keeps undo and redo as two stacks of entries, each a named list of closures that restore earlier
 * values. In normal mode registerUndo() collects closures in openGroup, and closing the outermost
 * group pushes it on the undo stack. undo() and redo() take the top entry and run its closures;
 * what these register lands in runGroup and becomes an entry of the opposite stack. Groups that
 * registerUndo() opens by itself are closed by endAutomaticGroups(), which walks the managers of
 * the calling thread, or by the next undo or redo.
 */
#include "foundation/undo_manager.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace ov {

namespace {

struct Entry {
    std::vector<std::pair<UndoManager::Target, UndoManager::Action>> actions;
    std::string name;
};

enum class Mode { normal, undoing, redoing };

// The managers of this thread, for endAutomaticGroups().
thread_local std::vector<UndoManager*> t_managers;

} // namespace

struct UndoManager::State {
    std::vector<Entry> undoStack;
    std::vector<Entry> redoStack;
    // Holds the group while level is above 0; nested groups share it.
    std::optional<Entry> openGroup;
    int level = 0;
    // True when registerUndo() opened the outermost group rather than a caller of
    // beginUndoGrouping().
    bool automatic = false;
    Mode mode = Mode::normal;
    // What the closures of the running undo or redo register.
    std::optional<Entry> runGroup;
    int disabled = 0;
    bool groupsByEvent = true;
    std::vector<std::pair<int, ChangeHandler>> handlers;
    int nextToken = 1;

    void notify(Change change) const {
        // A copy: a handler may add or remove handlers.
        auto handlersNow = handlers;
        for (const auto& [token, handler] : handlersNow)
            handler(change);
    }
};

UndoManager::UndoManager() : m_state(std::make_unique<State>()) {
    t_managers.push_back(this);
}

UndoManager::~UndoManager() {
    // Erases from the list of the calling thread, so a manager must die on the thread that made
    // it.
    std::erase(t_managers, this);
}

void UndoManager::registerUndo(Target target, Action action) {
    State& s = *m_state;
    if (s.disabled > 0)
        return;
    if (s.mode != Mode::normal) {
        s.runGroup->actions.emplace_back(target, std::move(action));
        return;
    }
    if (s.level == 0 && !s.groupsByEvent) {
        beginUndoGrouping();
        s.openGroup->actions.emplace_back(target, std::move(action));
        // Cleared before the group closes: closing notifies handlers, and one that undoes at once
        // puts an entry on the redo stack that must stay.
        s.redoStack.clear();
        endUndoGrouping();
        return;
    }
    if (s.level == 0) {
        beginUndoGrouping();
        // Must follow beginUndoGrouping(), which resets the flag.
        s.automatic = true;
    }
    s.openGroup->actions.emplace_back(target, std::move(action));
    s.redoStack.clear();
}

void UndoManager::setActionName(std::string name) {
    State& s = *m_state;
    if (s.openGroup)
        s.openGroup->name = std::move(name);
    else if (s.mode != Mode::normal)
        s.runGroup->name = std::move(name);
    else if (!s.undoStack.empty())
        s.undoStack.back().name = std::move(name);
}

std::string UndoManager::undoActionName() const {
    return m_state->undoStack.empty() ? std::string() : m_state->undoStack.back().name;
}

std::string UndoManager::redoActionName() const {
    return m_state->redoStack.empty() ? std::string() : m_state->redoStack.back().name;
}

bool UndoManager::canUndo() const {
    const State& s = *m_state;
    // An open automatic group counts because undo() closes it first and then finds it on the
    // stack.
    return !s.undoStack.empty() || (s.openGroup && s.automatic && !s.openGroup->actions.empty());
}

bool UndoManager::canRedo() const {
    return !m_state->redoStack.empty();
}

namespace {

// Runs `entry`'s closures, last first, and returns what they registered.
Entry runEntry(std::optional<Entry>& runGroup, Entry entry) {
    // Starting with the old name lets it pass to the opposite entry; setActionName() inside a
    // closure can still replace it.
    runGroup = Entry{{}, entry.name};
    // After a = 1 and a = 2 from 0, the closures hold 0 and 1. Running the last first gives 1,
    // then 0, and registers 2, then 1, so a redo in the same manner ends at 2.
    for (auto it = entry.actions.rbegin(); it != entry.actions.rend(); ++it)
        it->second();
    Entry registered = std::move(*runGroup);
    runGroup.reset();
    return registered;
}

} // namespace

void UndoManager::undo() {
    runTopEntry(true);
}

void UndoManager::redo() {
    runTopEntry(false);
}

void UndoManager::runTopEntry(bool undoing) {
    State& s = *m_state;
    if (s.mode != Mode::normal)
        return;
    if (s.level == 1 && s.automatic)
        endUndoGrouping();
    std::vector<Entry>& from = undoing ? s.undoStack : s.redoStack;
    std::vector<Entry>& to = undoing ? s.redoStack : s.undoStack;
    // Tested after the automatic group is closed, since that can fill the undo stack, and a
    // handler run by it may already have emptied it again.
    if (s.level > 0 || from.empty())
        return;
    Entry entry = std::move(from.back());
    from.pop_back();
    s.mode = undoing ? Mode::undoing : Mode::redoing;
    Entry registered = runEntry(s.runGroup, std::move(entry));
    // Back to normal before the handlers run, so that they may undo or redo themselves.
    s.mode = Mode::normal;
    if (!registered.actions.empty())
        to.push_back(std::move(registered));
    s.notify(undoing ? Change::undone : Change::redone);
}

bool UndoManager::isUndoing() const {
    return m_state->mode == Mode::undoing;
}

bool UndoManager::isRedoing() const {
    return m_state->mode == Mode::redoing;
}

std::size_t UndoManager::undoCount() const {
    return m_state->undoStack.size();
}

std::size_t UndoManager::redoCount() const {
    return m_state->redoStack.size();
}

void UndoManager::beginUndoGrouping() {
    State& s = *m_state;
    if (s.level++ == 0) {
        s.openGroup = Entry{};
        s.automatic = false;
    }
}

void UndoManager::endUndoGrouping() {
    State& s = *m_state;
    if (s.level == 0 || --s.level > 0)
        return;
    s.automatic = false;
    Entry entry = std::move(*s.openGroup);
    s.openGroup.reset();
    // Also covers a group opened by a closure during undo: its registrations went to runGroup, so
    // nothing is left here to push.
    if (entry.actions.empty())
        return;
    s.undoStack.push_back(std::move(entry));
    if (s.mode == Mode::normal)
        s.notify(Change::done);
}

int UndoManager::groupingLevel() const {
    return m_state->level;
}

bool UndoManager::groupsByEvent() const {
    return m_state->groupsByEvent;
}

void UndoManager::setGroupsByEvent(bool groupsByEvent) {
    m_state->groupsByEvent = groupsByEvent;
}

void UndoManager::endAutomaticGroups() {
    // A copy: closing a group runs handlers, which may make or destroy managers.
    const std::vector<UndoManager*> managers = t_managers;
    for (UndoManager* manager : managers) {
        if (std::find(t_managers.begin(), t_managers.end(), manager) == t_managers.end())
            continue;
        const State& s = *manager->m_state;
        // At level 2 or more an explicit group is open inside the automatic one, so the turn must
        // not close it.
        if (s.automatic && s.level == 1)
            manager->endUndoGrouping();
    }
}

void UndoManager::disableUndoRegistration() {
    ++m_state->disabled;
}

void UndoManager::enableUndoRegistration() {
    if (m_state->disabled > 0)
        --m_state->disabled;
}

bool UndoManager::isUndoRegistrationEnabled() const {
    return m_state->disabled == 0;
}

void UndoManager::removeAllActions() {
    State& s = *m_state;
    s.undoStack.clear();
    s.redoStack.clear();
    s.openGroup.reset();
    s.level = 0;
    s.automatic = false;
}

void UndoManager::removeAllActions(Target target) {
    State& s = *m_state;
    auto strip = [target](Entry& entry) {
        std::erase_if(entry.actions,
                      [target](const auto& action) { return action.first == target; });
    };
    for (auto* stack : {&s.undoStack, &s.redoStack}) {
        for (Entry& entry : *stack)
            strip(entry);
        // An entry without actions would make an undo step that does nothing. The open group may
        // stay empty, since endUndoGrouping() drops it.
        std::erase_if(*stack, [](const Entry& entry) { return entry.actions.empty(); });
    }
    if (s.openGroup)
        strip(*s.openGroup);
    if (s.runGroup)
        strip(*s.runGroup);
}

int UndoManager::addChangeHandler(ChangeHandler handler) {
    const int token = m_state->nextToken++;
    m_state->handlers.emplace_back(token, std::move(handler));
    return token;
}

void UndoManager::removeChangeHandler(int token) {
    std::erase_if(m_state->handlers, [token](const auto& entry) { return entry.first == token; });
}

} // namespace ov
