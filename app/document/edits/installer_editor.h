// The one way a project document's installer is edited from the window: every edit goes through
// an InstallerEditor, which
//   - does nothing when the new value equals the stored one (no undo step, document unedited),
//   - registers one undo step that applies the previous value through the editor again (so the
//     undo registers the redo), named by the edit's action name,
//   - stores the value, and
//   - posts one DidEdit notice naming what changed (InstallerChange), with the installer as the
//     notice's object, so that lists can update the rows concerned.
// The edits' values are made by the functions of installer_edits.h; widgets call both and hold
// no editing logic of their own.
//
// Thread rules: the thread that owns the document (the main thread in the application). Nothing
// throws; an edit of a component the installer does not hold is ignored. Undo steps outlive
// neither the editor nor the installer it reaches: once the editor is gone they do nothing.
#pragma once

#include "app/model/pkg_component.h"
#include "foundation/notification_center.h"

#include <functional>
#include <memory>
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
    // document may replace its installer).
    InstallerEditor(std::function<PkgInstaller&()> installer, ov::UndoManager& undoManager);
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

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace cw
