/*
 * Stacks a title above the signing group and forwards each refresh to that group, which does all
 * the reading and storing.
 */
#include "app/panes/installer/installer_signing_pane.h"

#include "app/panes/installer/gatekeeper_settings_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cw {

InstallerSigningPane::InstallerSigningPane(QWidget* parent)
    : PIDocViewController(parent), m_gatekeeper(new GatekeeperSettingsView(this)) {
    setObjectName(QStringLiteral("installerSettingsPane"));
    auto* title = new QLabel(tr("Installer Settings"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(title);
    // The group was created with the pane as its controller but no parent widget; adding it to the
    // layout makes the pane its owner.
    layout->addWidget(m_gatekeeper);
    layout->addStretch(1);
}

void InstallerSigningPane::refresh() {
    m_gatekeeper->updateGatekeeperControls();
}

} // namespace cw
