#include "app/panes/installer/installer_pane_support.h"

#include "app/model/pkg_installer.h"

namespace cw {

ov::ObservationToken observeOwnComponentChanges(PIDocViewController& pane,
                                                std::function<void()> changed) {
    QPointer<PIDocViewController> weakPane(&pane);
    return ov::NotificationCenter::defaultCenter().addObserver(
        PkgInstaller::ComponentsDidChange(), nullptr, std::nullopt,
        [weakPane, changed = std::move(changed)](const ov::Notification& notification) {
            // The document may have replaced its installer: compare with the current one.
            if (weakPane && weakPane->docWindowController() &&
                notification.object == &weakPane->installer())
                changed();
        });
}

} // namespace cw
