// What the installer panes share in their code: the undo step of a commit, and the observation
// of their own document's component list.
//
// An undo step is a closure on the document's undo manager, with the pane as target, that calls
// the pane's own setter with the previous value; because the setter registers the value it
// replaces in turn, undo and redo take the same road. A pane that is gone by the time the step
// runs makes the step do nothing.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "foundation/notification_center.h"
#include "foundation/undo_manager.h"

#include <QPointer>
#include <functional>
#include <utility>

namespace cw {

// Registers `restore` (called with the pane) on the pane's document's undo manager.
template <class Pane, class Restore> void registerPaneUndo(Pane& pane, Restore restore) {
    QPointer<Pane> weakPane(&pane);
    pane.undoManager().registerUndo(&pane, [weakPane, restore = std::move(restore)] {
        if (weakPane)
            restore(*weakPane);
    });
}

// Calls `changed` at once, on the posting thread, whenever the installer that the pane's
// document holds at that moment posts PkgInstaller::ComponentsDidChange; other installers' posts
// are ignored. The observation ends with the token, or with the pane.
[[nodiscard]] ov::ObservationToken observeOwnComponentChanges(PIDocViewController& pane,
                                                              std::function<void()> changed);

} // namespace cw
