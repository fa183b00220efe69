#include "app/panes/component/component_editing_pane.h"

#include "app/model/pkg_installer.h"
#include "foundation/undo_manager.h"

#include <QPointer>

namespace cw {

std::optional<PkgComponent> ComponentEditingPane::currentComponent() const {
    if (!componentUID || !docWindowController())
        return std::nullopt;
    return installer().component(*componentUID);
}

void ComponentEditingPane::updateComponent(const PkgComponent& component) {
    if (!docWindowController())
        return;
    const std::optional<PkgComponent> previous = installer().component(component.uid);
    if (!previous || *previous == component)
        return;
    QPointer<ComponentEditingPane> pane(this);
    undoManager().registerUndo(this, [pane, previous = *previous] {
        if (pane)
            pane->updateComponent(previous);
    });
    installer().update(component);
    refresh();
}

void ComponentEditingPane::editComponent(const std::function<void(PkgComponent&)>& edit) {
    std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    edit(*component);
    updateComponent(*component);
}

} // namespace cw
