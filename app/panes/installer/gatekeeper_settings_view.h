// The signing group of the installer settings: the Gatekeeper scheme (not signed, signed, signed
// and notarized), the Developer ID Installer identity to sign with and the notarization account
// to use, all three stored in the document's installer with undo. The identity and account
// pop-ups list the two stores (CodeSigningCenter's known identities, so showing the pane never
// waits for a keychain listing; NotarizationCenter); with no identity the signing pop-up offers
// Apple's Developer ID page, with no account the account pop-up offers the Apple ID sheet, whose
// new account becomes the project's choice (an undoable edit, so the document is marked edited).
// The identity and account groups show or hide with the scheme.
//
// The group belongs to a pane of the document window (its `pane`), through which it reaches the
// installer and the undo manager; it registers undo with that pane as target. While it is on
// screen it follows both stores' change notifications itself and reloads in full each time it
// comes on screen, so the pane that holds it only calls updateGatekeeperControls() from its own
// refresh(). Those reloads only show: they change nothing stored and are no edit.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws; a
// stored identity or account that the stores no longer list stays stored (the identity is shown as
// its own item, the account as no selection).
#pragma once

#include "app/model/pkg_installer.h"
#include "foundation/notification_center.h"

#include <QWidget>
#include <optional>
#include <string>

class QComboBox;

namespace cw {

class PIDocViewController;

class GatekeeperSettingsView : public QWidget {
    Q_OBJECT

public:
    // Apple's page about Developer ID certificates.
    static constexpr const char* kDeveloperIDURL = "https://developer.apple.com/developer-id/";

    explicit GatekeeperSettingsView(PIDocViewController* pane, QWidget* parent = nullptr);
    ~GatekeeperSettingsView() override;

    // Reloads from the model and the stores.
    void updateGatekeeperControls();
    void updateCodeSigningIdentitiesPopup();
    void updateNotarizationIdentitiesPopup();
    void updateGatekeeperVisibility();

    // Actions of the pop-ups and their extra items.
    void gatekeeperSchemeChanged();
    void identityChanged();
    void notarizationIdentityChanged();
    void setupAppleID();
    void openURLForDevID();

    // The commits, through the document's editor (one undo step, none when nothing changes);
    // the pane that holds this view reloads it on the editor's notice.
    void setGatekeeper(GatekeeperScheme scheme,
                       const std::optional<std::string>& codeSigningIdentity,
                       const std::optional<std::string>& notarizationIdentity);
    void setCodeSigningIdentity(const std::optional<std::string>& identity);
    void setNotarizationIdentity(const std::optional<std::string>& identity);

    [[nodiscard]] QWidget* codeSigningAndNotarizationStack() const {
        return m_codeSigningAndNotarizationStack;
    }
    [[nodiscard]] QWidget* codeSigningCertContainerView() const {
        return m_codeSigningCertContainerView;
    }
    [[nodiscard]] QWidget* notarizationAppleIDContainerView() const {
        return m_notarizationAppleIDContainerView;
    }
    [[nodiscard]] QComboBox* schemePopup() const { return m_schemePopup; }
    [[nodiscard]] QComboBox* codeSigningIdentitiesPopup() const {
        return m_codeSigningIdentitiesPopup;
    }
    [[nodiscard]] QComboBox* notarizationIdentitiesPopup() const {
        return m_notarizationIdentitiesPopup;
    }

    // The item roles of the identity and account pop-ups: the represented object (the hash or
    // uuid, as text) and the extra item's action.
    static constexpr int kRepresentedObjectRole = Qt::UserRole;
    static constexpr int kItemActionRole = Qt::UserRole + 1;
    enum class ItemAction { none = 0, openURLForDevID, identityChanged, setupAppleID };

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    using IdentityField = std::optional<std::string> PkgInstaller::*;

    void popupActivated(QComboBox* popup, int index);
    // The commit of either identity.
    void setIdentity(IdentityField field, const std::optional<std::string>& identity);

    PIDocViewController* m_pane;
    QWidget* m_codeSigningAndNotarizationStack;
    QWidget* m_codeSigningCertContainerView;
    QWidget* m_notarizationAppleIDContainerView;
    QComboBox* m_schemePopup;
    QComboBox* m_codeSigningIdentitiesPopup;
    QComboBox* m_notarizationIdentitiesPopup;
    ov::ObservationToken m_identitiesObservation;
    ov::ObservationToken m_accountsObservation;
};

} // namespace cw
