// The base of the panes that show one component of the project: the sidebar tells such a pane
// which component to show (componentUID) and then asks it to refresh. The pane looks the
// component up by uid itself whenever it fills its controls; a uid the installer no longer holds
// shows nothing.
//
// Thread rules: GUI thread only.
#pragma once

#include "app/document/pi_doc_view_controller.h"

#include <optional>
#include <string>

namespace cw {

class ComponentPane : public PIDocViewController {
    Q_OBJECT

public:
    explicit ComponentPane(QWidget* parent = nullptr);
    ~ComponentPane() override;

    std::optional<std::string> componentUID;
};

} // namespace cw
