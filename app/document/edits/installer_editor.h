// The one way a project document's installer is edited from the window: every edit goes through
// an InstallerEditor, which
//   - does nothing when the new value equals the stored one (no undo step, document unedited),
//   - registers one undo step that applies the previous value through the editor again (so the
//     undo registers the redo), named by the edit's action name,
//   - stores the value, and
//   - posts one DidEdit notice naming what changed (InstallerChange), with the installer as the
//     notice's object, so that lists can update the rows concerned.
// The edits' values are made by the functions of installer_edits.h; widgets call both and hold
// no editing logic of their own. The installer's own settings (name, identity, signing, options,
// window, documents) and the replacement of the whole installer go the same way.
//
// Thread rules: the thread that owns the document (the main thread in the application). Nothing
// throws; an edit of a component the installer does not hold is ignored. Undo steps outlive
// neither the editor nor the installer it reaches: once the editor is gone they do nothing.
#pragma once

#include "app/model/model_enums.h"
#include "app/model/pkg_component.h"
#include "foundation/notification_center.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {
class UndoManager;
}

namespace cw {

class PkgInstaller;

// What one edit changed.
struct InstallerChange {
    enum class Kind {
        componentList, // components were added, removed, reordered or replaced
        component,     // one component's settings
        files,         // one component's payload
        settings,      // the installer's own settings (the component lists are left alone)
        installer,     // the document's whole installer was replaced
    };
    Kind kind = Kind::component;
    // The components whose value changed, were added or were removed, in list order (removed
    // ones last).
    std::vector<std::string> componentUIDs;
    // The payload items added, removed or changed within those components.
    std::vector<std::string> fileUIDs;

    bool operator==(const InstallerChange&) const = default;

    // What changed between two component lists.
    [[nodiscard]] static InstallerChange between(const std::vector<PkgComponent>& before,
                                                 const std::vector<PkgComponent>& after, Kind kind);

    // The notice's user info, and back; a notice without one reads as an empty change.
    [[nodiscard]] ov::PlistValue userInfo() const;
    [[nodiscard]] static InstallerChange fromNotification(const ov::Notification& notification);
};

class InstallerEditor {
public:
    // Posted after every edit that changed something; the object is the installer.
    static const std::string& DidEdit();

    // `installer` answers the installer the document holds at the moment of each edit (a
    // document may replace its installer); `replace` puts a new one in its place (without it,
    // replaceInstaller() changes nothing).
    InstallerEditor(std::function<PkgInstaller&()> installer, ov::UndoManager& undoManager,
                    std::function<void(std::unique_ptr<PkgInstaller>)> replace = {});
    ~InstallerEditor();
    InstallerEditor(const InstallerEditor&) = delete;
    InstallerEditor& operator=(const InstallerEditor&) = delete;

    // Each answers whether it changed the installer.
    // Makes `components` the installer's list.
    bool replaceComponents(std::vector<PkgComponent> components, const std::string& actionName);
    // Stores `component` in place of the installer's component with the same uid.
    bool updateComponent(const PkgComponent& component, const std::string& actionName);
    // Makes `files` the payload of the component `componentUID`.
    bool replaceFiles(const std::string& componentUID, std::vector<PkgComponentFile> files,
                      const std::string& actionName);
    // Stores each of `components` in place of the installer's component with the same uid, as
    // one step; uids the installer does not hold are ignored. `kind` is what the notice reports
    // (files: the edit changed payloads only).
    bool updateComponents(const std::vector<PkgComponent>& components,
                          const std::string& actionName,
                          InstallerChange::Kind kind = InstallerChange::Kind::component);

    // Stores `value` in the installer's setting that `field` reaches: `field` answers a
    // reference to the setting of the installer it is given (a member, or a member of the
    // options, the window options or a document).
    template <class Field, class Value>
    bool setSetting(Field field, Value value, const std::string& actionName);
    // Names the installer; its NameDidChange follows.
    bool rename(std::string name, const std::string& actionName);
    // Sets the signing scheme with its identities; a scheme equal to the stored one changes
    // nothing, whatever the identities (they are chosen once the scheme asks for them).
    bool setGatekeeper(GatekeeperScheme scheme, std::optional<std::string> codeSigningIdentity,
                       std::optional<std::string> notarizationIdentity,
                       const std::string& actionName);
    // Puts `installer` in the place of the document's installer; the undo puts back a copy of
    // the replaced one (with its uid). The notice's object is the new installer. Unlike the
    // other edits this one is a step even when the new installer equals the old: the user asked
    // for a conversion of the whole project, and the step shows it was made.
    bool replaceInstaller(std::unique_ptr<PkgInstaller> installer, const std::string& actionName);

    // An edit of the installer's settings in the form the editor applies: `store` puts the
    // value into the installer and answers the edit that brings back the value it replaced, or
    // nothing when the value was stored already.
    struct SettingEdit {
        std::function<std::shared_ptr<SettingEdit>(PkgInstaller&)> store;
    };
    template <class Field, class Value>
    [[nodiscard]] static std::shared_ptr<SettingEdit> settingEdit(Field field, Value value);

    struct State;

private:
    bool applySetting(std::shared_ptr<SettingEdit> edit, const std::string& actionName);

    std::shared_ptr<State> m_state;
};

// The templates above, written here because every caller instantiates them.

template <class Field, class Value>
std::shared_ptr<InstallerEditor::SettingEdit> InstallerEditor::settingEdit(Field field,
                                                                           Value value) {
    auto edit = std::make_shared<SettingEdit>();
    edit->store =
        [field, value = std::move(value)](PkgInstaller& installer) -> std::shared_ptr<SettingEdit> {
        auto& stored = field(installer);
        if (stored == value)
            return nullptr;
        std::shared_ptr<SettingEdit> undo = settingEdit(field, Value(stored));
        stored = value;
        return undo;
    };
    return edit;
}

template <class Field, class Value>
bool InstallerEditor::setSetting(Field field, Value value, const std::string& actionName) {
    return applySetting(settingEdit(std::move(field), std::move(value)), actionName);
}

} // namespace cw
