/*
 * Ties a callback to notices about one pane's own installer. Both public functions go through
 * observeOwnInstaller() and differ in the notice name and the filter: component changes accept
 * every such notice, setting edits only those whose change kind is settings.
 */
#include "app/panes/installer/installer_pane_support.h"

#include "app/document/edits/installer_editor.h"
#include "app/model/pkg_installer.h"

namespace cw {

namespace {

// Calls `changed` for the notices named `name` whose object is the installer the pane's document
// holds at that moment (the document may have replaced its installer) and that `accepts` takes.
ov::ObservationToken observeOwnInstaller(PIDocViewController& pane, const std::string& name,
                                         std::function<bool(const ov::Notification&)> accepts,
                                         std::function<void()> changed) {
    // The pointer turns null when the pane is destroyed, so a token that outlives the pane leaves
    // a handler that does nothing.
    QPointer<PIDocViewController> weakPane(&pane);
    return ov::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, std::nullopt,
        [weakPane, accepts = std::move(accepts),
         changed = std::move(changed)](const ov::Notification& notification) {
            // The order matters: the pane must exist and have a window controller before
            // installer() is asked for, and the filter then sees only notices of that installer.
            if (weakPane && weakPane->docWindowController() &&
                notification.object == &weakPane->installer() && accepts(notification))
                changed();
        });
}

} // namespace

ov::ObservationToken observeOwnComponentChanges(PIDocViewController& pane,
                                                std::function<void()> changed) {
    return observeOwnInstaller(
        pane, PkgInstaller::ComponentsDidChange(), [](const ov::Notification&) { return true; },
        std::move(changed));
}

ov::ObservationToken observeOwnSettingEdits(PIDocViewController& pane,
                                            std::function<void()> changed) {
    return observeOwnInstaller(
        pane, InstallerEditor::DidEdit(),
        [](const ov::Notification& notification) {
            return InstallerChange::fromNotification(notification).kind ==
                   InstallerChange::Kind::settings;
        },
        std::move(changed));
}

} // namespace cw
