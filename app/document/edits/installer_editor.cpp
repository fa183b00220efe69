/*
 * Turns each edit into a stored value, an undo step and a notice, with the work done in State so
 * that undo closures can refer to it weakly. List edits run through apply(), edits of some
 * components through applyComponents(), and settings through SettingEdit objects that hand back
 * their own inverse when stored. An undo closure calls the same State method with the old value,
 * and that call registers the next closure, so undo and redo share one path. Old values are read
 * before the installer is overwritten, because they live in it.
 */
#include "app/document/edits/installer_editor.h"

#include "app/document/edits/installer_edits.h"
#include "app/model/pkg_installer.h"
#include "foundation/undo_manager.h"

#include <algorithm>
#include <map>
#include <set>

namespace cw {

namespace {

// These texts are the notice's format: fromNotification() compares against the same function, so a
// new kind needs a case here and a branch there, or it reads back as component.
const char* kindName(InstallerChange::Kind kind) {
    switch (kind) {
    case InstallerChange::Kind::componentList:
        return "componentList";
    case InstallerChange::Kind::files:
        return "files";
    case InstallerChange::Kind::settings:
        return "settings";
    case InstallerChange::Kind::installer:
        return "installer";
    case InstallerChange::Kind::component:
        break;
    }
    return "component";
}

ov::PlistValue::Array stringArray(const std::vector<std::string>& strings) {
    return ov::PlistValue::Array(strings.begin(), strings.end());
}

// A missing value or one that is not an array gives an empty list, and items that are not strings
// are skipped.
std::vector<std::string> strings(const ov::PlistValue* value) {
    std::vector<std::string> result;
    if (value && value->isArray()) {
        for (const ov::PlistValue& item : value->asArray()) {
            if (item.isString())
                result.push_back(item.asString());
        }
    }
    return result;
}

// Appends the uids of the files that differ between two states of one component. A null `before`
// reports all of `after` as added, a null `after` all of `before` as removed. For files a, b, c
// becoming c (changed), a, d, it appends c, d and then b.
void addFileChanges(const PkgComponent* before, const PkgComponent* after,
                    std::vector<std::string>& fileUIDs) {
    std::map<std::string, const PkgComponentFile*> old;
    if (before) {
        for (const PkgComponentFile& file : before->files)
            old.emplace(file.uid, &file);
    }
    if (after) {
        for (const PkgComponentFile& file : after->files) {
            const auto found = old.find(file.uid);
            if (found == old.end() || !(*found->second == file))
                fileUIDs.push_back(file.uid);
            // Matched files leave the map even when equal, so that only removed ones remain for
            // the last loop.
            if (found != old.end())
                old.erase(found);
        }
    }
    // What is left was removed: in its old order.
    if (before) {
        for (const PkgComponentFile& file : before->files) {
            if (old.count(file.uid))
                fileUIDs.push_back(file.uid);
        }
    }
}

} // namespace

// Matches components by uid, not by position: A, B, C becoming B (changed), A, D gives the uids B,
// D, C. A list that was only reordered therefore gives no uids at all. The map points into
// `before`, which is not touched meanwhile.
InstallerChange InstallerChange::between(const std::vector<PkgComponent>& before,
                                         const std::vector<PkgComponent>& after, Kind kind) {
    InstallerChange change;
    change.kind = kind;
    std::map<std::string, const PkgComponent*> old;
    for (const PkgComponent& component : before)
        old.emplace(component.uid, &component);
    for (const PkgComponent& component : after) {
        const auto found = old.find(component.uid);
        const PkgComponent* previous = found == old.end() ? nullptr : found->second;
        if (!previous || !(*previous == component)) {
            change.componentUIDs.push_back(component.uid);
            // A component without a predecessor passes null here, so its whole payload counts as
            // added.
            addFileChanges(previous, &component, change.fileUIDs);
        }
        if (previous)
            old.erase(found);
    }
    for (const PkgComponent& component : before) {
        if (old.count(component.uid)) {
            change.componentUIDs.push_back(component.uid);
            addFileChanges(&component, nullptr, change.fileUIDs);
        }
    }
    return change;
}

ov::PlistValue InstallerChange::userInfo() const {
    return ov::PlistValue::Dictionary{{"kind", kindName(kind)},
                                      {"componentUIDs", stringArray(componentUIDs)},
                                      {"fileUIDs", stringArray(fileUIDs)}};
}

// An unknown or missing kind leaves the default, component, and the uid lists are read regardless
// of it.
InstallerChange InstallerChange::fromNotification(const ov::Notification& notification) {
    InstallerChange change;
    if (!notification.userInfo.isDictionary())
        return change;
    const ov::PlistValue& info = notification.userInfo;
    if (const ov::PlistValue* kind = info.find("kind"); kind && kind->isString()) {
        if (kind->asString() == kindName(Kind::componentList))
            change.kind = Kind::componentList;
        else if (kind->asString() == kindName(Kind::files))
            change.kind = Kind::files;
        else if (kind->asString() == kindName(Kind::settings))
            change.kind = Kind::settings;
        else if (kind->asString() == kindName(Kind::installer))
            change.kind = Kind::installer;
    }
    change.componentUIDs = strings(info.find("componentUIDs"));
    change.fileUIDs = strings(info.find("fileUIDs"));
    return change;
}

// Must be owned by a shared_ptr, as the constructor's make_shared does: recordStep() takes a weak
// pointer to it, which would be empty otherwise, and the undo steps would do nothing.
struct InstallerEditor::State : std::enable_shared_from_this<InstallerEditor::State> {
    std::function<PkgInstaller&()> installer;
    ov::UndoManager* undoManager;
    std::function<void(std::unique_ptr<PkgInstaller>)> replace;

    // Registers `undo` (run while the editor lives) under `actionName`, then tells what changed.
    void recordStep(std::function<void(State&)> undo, const std::string& actionName) {
        // A strong pointer here would let the undo manager keep the state alive after the editor
        // is gone, and old steps would still reach for the installer.
        std::weak_ptr<State> weakSelf = weak_from_this();
        undoManager->registerUndo(this, [weakSelf, undo = std::move(undo)] {
            if (const std::shared_ptr<State> self = weakSelf.lock())
                undo(*self);
        });
        // The name is set after the registration, so that it goes to the step just made. An empty
        // name leaves the undo manager's name alone.
        if (!actionName.empty())
            undoManager->setActionName(actionName);
    }

    static void post(PkgInstaller& installer, const InstallerChange& change) {
        ov::NotificationCenter::defaultCenter().post(DidEdit(), &installer, change.userInfo());
    }

    // Storing "B" over "A" returns an edit that stores "A"; undoing runs that one through here,
    // which returns an edit for "B" and registers it as the redo.
    bool applySetting(const std::shared_ptr<SettingEdit>& edit, const std::string& actionName) {
        PkgInstaller& target = installer();
        // The value is stored before the step is registered, since the inverse edit only exists
        // once store() has run. Null means the value was equal, and then neither a step nor a
        // notice follows.
        std::shared_ptr<SettingEdit> undo = edit->store(target);
        if (!undo)
            return false;
        recordStep([undo, actionName](State& self) { self.applySetting(undo, actionName); },
                   actionName);
        post(target, {InstallerChange::Kind::settings, {}, {}});
        return true;
    }

    bool replaceInstaller(std::unique_ptr<PkgInstaller> replacement,
                          const std::string& actionName) {
        PkgInstaller& current = installer();
        // Checked before anything is registered, so a refused call leaves no undo step behind.
        if (!replace || !replacement)
            return false;
        // Copied while the old installer is still held by the document. It is a shared pointer
        // because a std::function must be copyable, which a captured unique_ptr would prevent.
        std::shared_ptr<const PkgInstaller> previous = current.copy();
        const std::string previousUID = current.uid();
        recordStep(
            [previous, previousUID, actionName](State& self) {
                // A fresh copy is made for the document, which takes ownership, while the closure
                // keeps its own unchanged. The uid is carried separately and set explicitly, so
                // that the restored installer has the identity of the replaced one.
                std::unique_ptr<PkgInstaller> restored = previous->copy();
                restored->setUid(previousUID);
                self.replaceInstaller(std::move(restored), actionName);
            },
            actionName);
        replace(std::move(replacement));
        // The installer is asked for again, because `current` refers to the one just replaced and
        // may be gone by now.
        post(installer(), {InstallerChange::Kind::installer, {}, {}});
        return true;
    }

    // The one place every edit passes: an equal list changes nothing; otherwise what the edit
    // replaces goes to the undo manager (the whole list for a list edit, the changed components
    // for the others, so an undo touches nothing else), the new list into the installer, and
    // one notice out.
    bool apply(std::vector<PkgComponent> components, InstallerChange::Kind kind,
               const std::string& actionName) {
        PkgInstaller& target = installer();
        const std::vector<PkgComponent>& current = target.components();
        // Vector equality takes order into account, so moving a component is an edit too, although
        // its notice may then list no uids.
        if (current == components)
            return false;
        // `current` is a reference into the installer, so the comparison and the copy for the undo
        // must both come before the new list is stored.
        InstallerChange change = InstallerChange::between(current, components, kind);
        std::vector<PkgComponent> replaced;
        if (kind == InstallerChange::Kind::componentList) {
            replaced = current;
        } else {
            for (const PkgComponent& component : current) {
                if (std::find(change.componentUIDs.begin(), change.componentUIDs.end(),
                              component.uid) != change.componentUIDs.end())
                    replaced.push_back(component);
            }
        }
        recordStep([replaced = std::move(replaced), kind,
                    actionName](State& self) { self.restore(replaced, kind, actionName); },
                   actionName);
        if (kind == InstallerChange::Kind::componentList) {
            target.setComponents(std::move(components));
        } else {
            for (const PkgComponent& component : components) {
                if (std::find(change.componentUIDs.begin(), change.componentUIDs.end(),
                              component.uid) != change.componentUIDs.end())
                    target.update(component);
            }
        }
        post(target, change);
        return true;
    }

    // The same for an edit of some components: only those are compared, kept for the undo and
    // replaced, so the work is theirs, not the whole list's. Uids the installer does not have
    // are left out; of repeated uids the last counts.
    bool applyComponents(std::vector<PkgComponent> edited, InstallerChange::Kind kind,
                         const std::string& actionName) {
        PkgInstaller& target = installer();
        std::vector<PkgComponent> before;
        std::vector<PkgComponent> after;
        std::set<std::string> seen;
        // Walking backwards makes the last of repeated uids win: for A1, B1, A2 it takes A2 and B1
        // and skips A1. A uid counts as seen even if its last value equals the stored one, so an
        // earlier duplicate is not applied in its stead.
        for (auto component = edited.rbegin(); component != edited.rend(); ++component) {
            if (!seen.insert(component->uid).second)
                continue;
            const PkgComponent* current = target.findComponent(component->uid);
            if (!current || *current == *component)
                continue;
            // Both lists grow together, so each old value stands at the index of its new one. The
            // old value is copied because update() will overwrite what `current` points to.
            before.push_back(*current);
            after.push_back(std::move(*component));
        }
        // Reached with an empty input, with unknown uids only, or when every value was stored
        // already.
        if (after.empty())
            return false;
        // In the order the edit gave them.
        std::reverse(before.begin(), before.end());
        std::reverse(after.begin(), after.end());
        // Both lists hold the same uids, so nothing here counts as added or removed. This must
        // precede the two moves below, which empty `before` and use up the components in `after`.
        InstallerChange change = InstallerChange::between(before, after, kind);
        recordStep([replaced = std::move(before), kind,
                    actionName](State& self) { self.restore(replaced, kind, actionName); },
                   actionName);
        for (PkgComponent& component : after)
            target.update(std::move(component));
        post(target, change);
        return true;
    }

    // Puts back what an edit replaced.
    void restore(const std::vector<PkgComponent>& replaced, InstallerChange::Kind kind,
                 const std::string& actionName) {
        // A list edit needs the whole list back, because applyComponents() ignores uids the
        // installer does not hold and could neither bring back a removed component nor drop an
        // added one.
        if (kind == InstallerChange::Kind::componentList)
            apply(replaced, kind, actionName);
        else
            applyComponents(replaced, kind, actionName);
    }
};

const std::string& InstallerEditor::DidEdit() {
    static const std::string name = "InstallerEditorDidEdit";
    return name;
}

// `installer` must be callable, since each edit starts by calling it. The undo manager is kept as
// a plain pointer and has to outlive the edits made through this editor.
InstallerEditor::InstallerEditor(std::function<PkgInstaller&()> installer,
                                 ov::UndoManager& undoManager,
                                 std::function<void(std::unique_ptr<PkgInstaller>)> replace)
    : m_state(std::make_shared<State>()) {
    m_state->installer = std::move(installer);
    m_state->undoManager = &undoManager;
    m_state->replace = std::move(replace);
}

// Releasing m_state is what disables the remaining undo steps: their weak pointers no longer lock.
InstallerEditor::~InstallerEditor() = default;

bool InstallerEditor::replaceComponents(std::vector<PkgComponent> components,
                                        const std::string& actionName) {
    return m_state->apply(std::move(components), InstallerChange::Kind::componentList, actionName);
}

bool InstallerEditor::updateComponent(const PkgComponent& component,
                                      const std::string& actionName) {
    return updateComponents({component}, actionName);
}

bool InstallerEditor::updateComponents(const std::vector<PkgComponent>& components,
                                       const std::string& actionName, InstallerChange::Kind kind) {
    // The list kind would make the undo treat the few components replaced as the whole list: after
    // editing one of ten, undoing would leave only that one. Hence it is turned into component
    // before the edit is applied.
    if (kind == InstallerChange::Kind::componentList)
        kind = InstallerChange::Kind::component;
    return m_state->applyComponents(components, kind, actionName);
}

bool InstallerEditor::replaceFiles(const std::string& componentUID,
                                   std::vector<PkgComponentFile> files,
                                   const std::string& actionName) {
    const PkgComponent* current = m_state->installer().findComponent(componentUID);
    if (!current)
        return false;
    // The whole component is copied and only its payload exchanged, so the other settings stay as
    // stored. An equal payload is caught by the comparison in applyComponents().
    std::vector<PkgComponent> edited{*current};
    edited.front().files = std::move(files);
    return m_state->applyComponents(std::move(edited), InstallerChange::Kind::files, actionName);
}

} // namespace cw

namespace cw {

namespace {

// Makes an edit whose store() builds its inverse by calling this function again with the name it
// finds.
std::shared_ptr<InstallerEditor::SettingEdit> nameEdit(std::string name) {
    auto edit = std::make_shared<InstallerEditor::SettingEdit>();
    edit->store = [name = std::move(name)](
                      PkgInstaller& installer) -> std::shared_ptr<InstallerEditor::SettingEdit> {
        if (installer.name() == name)
            return nullptr;
        // Has to read the old name before setName() overwrites it.
        std::shared_ptr<InstallerEditor::SettingEdit> undo = nameEdit(installer.name());
        installer.setName(name);
        return undo;
    };
    return edit;
}

// The three values travel as one edit, so a single undo brings back the scheme together with the
// identities that belonged to it.
std::shared_ptr<InstallerEditor::SettingEdit>
gatekeeperEdit(GatekeeperScheme scheme, std::optional<std::string> codeSigningIdentity,
               std::optional<std::string> notarizationIdentity) {
    auto edit = std::make_shared<InstallerEditor::SettingEdit>();
    edit->store = [scheme, codeSigningIdentity = std::move(codeSigningIdentity),
                   notarizationIdentity = std::move(notarizationIdentity)](
                      PkgInstaller& installer) -> std::shared_ptr<InstallerEditor::SettingEdit> {
        if (installer.gatekeeperScheme == scheme)
            return nullptr;
        // All three old values are captured before the first is assigned; later, the inverse would
        // hold the new ones.
        std::shared_ptr<InstallerEditor::SettingEdit> undo =
            gatekeeperEdit(installer.gatekeeperScheme, installer.codeSigningIdentity,
                           installer.notarizationIdentity);
        installer.gatekeeperScheme = scheme;
        installer.codeSigningIdentity = codeSigningIdentity;
        installer.notarizationIdentity = notarizationIdentity;
        return undo;
    };
    return edit;
}

} // namespace

// Lets the setSetting() template in the header reach State, which is only declared there.
bool InstallerEditor::applySetting(std::shared_ptr<SettingEdit> edit,
                                   const std::string& actionName) {
    return m_state->applySetting(edit, actionName);
}

bool InstallerEditor::rename(std::string name, const std::string& actionName) {
    return applySetting(nameEdit(std::move(name)), actionName);
}

bool InstallerEditor::setGatekeeper(GatekeeperScheme scheme,
                                    std::optional<std::string> codeSigningIdentity,
                                    std::optional<std::string> notarizationIdentity,
                                    const std::string& actionName) {
    return applySetting(
        gatekeeperEdit(scheme, std::move(codeSigningIdentity), std::move(notarizationIdentity)),
        actionName);
}

bool InstallerEditor::replaceInstaller(std::unique_ptr<PkgInstaller> installer,
                                       const std::string& actionName) {
    return m_state->replaceInstaller(std::move(installer), actionName);
}

} // namespace cw
