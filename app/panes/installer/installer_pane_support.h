// What the installer panes share in their code: the observation of their own document's edits.
// Their commits go through the document's InstallerEditor, which registers the undo step; the
// pane shows the stored values again when the editor's notice comes, after an undo too.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "foundation/notification_center.h"

#include <QPointer>
#include <functional>

namespace cw {

// Calls `changed` at once whenever the editor of the pane's document changes the installer's
// own settings (InstallerChange::Kind::settings), undo and redo included. The observation ends
// with the token, or with the pane.
[[nodiscard]] ov::ObservationToken observeOwnSettingEdits(PIDocViewController& pane,
                                                          std::function<void()> changed);

// Calls `changed` at once, on the posting thread, whenever the installer that the pane's
// document holds at that moment posts PkgInstaller::ComponentsDidChange; other installers' posts
// are ignored. The observation ends with the token, or with the pane.
[[nodiscard]] ov::ObservationToken observeOwnComponentChanges(PIDocViewController& pane,
                                                              std::function<void()> changed);

} // namespace cw
