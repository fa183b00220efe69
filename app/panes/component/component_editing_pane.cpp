/*
 * Ties a pane to one component of the document's installer, found by its uid. An edit changes a
 * copy of the component and hands it to the document's editor; the editor's notice then returns to
 * the observer set up in the constructor, which refreshes the pane if its component is among those
 * changed. Edits made elsewhere reach the pane by the same path.
 */
#include "app/panes/component/component_editing_pane.h"

#include "app/document/edits/installer_editor.h"
#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "foundation/main_queue.h"

#include <QPointer>
#include <algorithm>

namespace cw {

ComponentEditingPane::ComponentEditingPane(QWidget* parent) : ComponentPane(parent) {
    OV_ASSERT_MAIN_THREAD();
    // Held weakly, so a notice that arrives after the pane is gone stops at the first check.
    QPointer<ComponentEditingPane> weakSelf(this);
    m_editObservation = ov::NotificationCenter::defaultCenter().addObserver(
        InstallerEditor::DidEdit(), nullptr, std::nullopt,
        [weakSelf](const ov::Notification& notification) {
            // The document may have replaced its installer: compare with the current one.
            if (!weakSelf || !weakSelf->componentUID || !weakSelf->docWindowController() ||
                notification.object != &weakSelf->installer())
                return;
            const std::vector<std::string> uids =
                InstallerChange::fromNotification(notification).componentUIDs;
            if (std::find(uids.begin(), uids.end(), *weakSelf->componentUID) != uids.end())
                weakSelf->componentDidChange();
        });
}

ComponentEditingPane::~ComponentEditingPane() = default;

void ComponentEditingPane::componentDidChange() {
    refresh();
}

std::optional<PkgComponent> ComponentEditingPane::currentComponent() const {
    OV_ASSERT_MAIN_THREAD();
    // Both are tested first because installer() is reached through the window controller.
    if (!componentUID || !docWindowController())
        return std::nullopt;
    return installer().component(*componentUID);
}

void ComponentEditingPane::updateComponent(const PkgComponent& component) {
    OV_ASSERT_MAIN_THREAD();
    if (!docWindowController())
        return;
    // The editor's notice refreshes the pane when the edit changed its component.
    document().editor().updateComponent(component, {});
}

void ComponentEditingPane::editComponent(const std::function<void(PkgComponent&)>& edit) {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    // Works on a copy; nothing reaches the document until updateComponent passes it on.
    edit(*component);
    updateComponent(*component);
}

} // namespace cw
