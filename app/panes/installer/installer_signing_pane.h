// The installer settings slot of the document window while it holds only the signing group: the
// pane's title above the Gatekeeper scheme, signing identity and notarization account
// (GatekeeperSettingsView). The full installer settings pane takes this place and holds the same
// group.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/shell/pi_doc_view_controller.h"

namespace cw {

class GatekeeperSettingsView;

class InstallerSigningPane : public PIDocViewController {
    Q_OBJECT

public:
    explicit InstallerSigningPane(QWidget* parent = nullptr);

    [[nodiscard]] GatekeeperSettingsView* gatekeeperSettings() const { return m_gatekeeper; }

    void refresh() override;

private:
    GatekeeperSettingsView* m_gatekeeper;
};

} // namespace cw
