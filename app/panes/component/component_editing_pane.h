// The base of the panes that edit one component: they look the component up by uid whenever
// they fill or edit, change a copy, and commit the whole copy with updateComponent() through the
// document's editor, which records the previous value for undo. Whenever an edit of the editor
// names its component, its own and their undos alike, componentDidChange() runs (by default a
// refresh).
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws;
// without a component every edit does nothing.
#pragma once

#include "app/document/component_pane.h"
#include "app/model/pkg_component.h"
#include "foundation/notification_center.h"

#include <functional>
#include <optional>

namespace cw {

class ComponentEditingPane : public ComponentPane {
    Q_OBJECT

public:
    explicit ComponentEditingPane(QWidget* parent = nullptr);
    ~ComponentEditingPane() override;

    // A copy of the component named by componentUID; none without a uid, without a window, or
    // when the installer holds no such component.
    [[nodiscard]] std::optional<PkgComponent> currentComponent() const;

    // Stores `component` in place of the installer's component with the same uid, registers an
    // undo step that commits the previous value again (so undoing registers the redo), and
    // refreshes the pane. A value equal to the stored one records nothing and leaves the document
    // unedited; a uid the installer no longer holds is ignored.
    void updateComponent(const PkgComponent& component);
    // Lets `edit` change a copy of the current component and commits the copy; nothing happens
    // without a current component.
    void editComponent(const std::function<void(PkgComponent&)>& edit);

protected:
    // An edit changed the component; refreshes at once unless a pane defers it.
    virtual void componentDidChange();

private:
    ov::ObservationToken m_editObservation;
};

} // namespace cw
