// The installer settings pane: the installer's name, package identifier and version; its
// requirements (minimum and maximum macOS version, processor architectures, minimum memory);
// and the install destinations the Installer offers. Every edit is stored in the document's
// installer as soon as its control sends it, as one undo step, and the control's group is
// reloaded from the model; an edit that changes nothing stores and registers nothing.
//
// Two entries are refused rather than stored: requirement text that is no version or no number
// (the field is marked and a note under the group says why; the model keeps its value), and
// unticking the last install destination when no destination expression decides one (the box stays
// ticked and an alert says why), so an installer that can install nowhere is never saved from here.
//
// While on screen the pane follows its own document's PkgInstaller::ComponentsDidChange with a
// full reload. Below the identity group, codeSigningAndNotarizationStack holds the signing and
// notarization group (GatekeeperSettingsView), which follows its own stores while shown.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "app/model/model_enums.h"
#include "foundation/notification_center.h"
#include "foundation/operating_system_version.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace ov {
class OVCNSSegmentedControl;
}

namespace cw {

class GatekeeperSettingsView;

class PIDocInstallerSettingsViewController : public PIDocViewController {
    Q_OBJECT

public:
    explicit PIDocInstallerSettingsViewController(QWidget* parent = nullptr);
    ~PIDocInstallerSettingsViewController() override;

    // Reloads every group, when the pane's controls exist.
    void refresh() override;

    // The commits, through the document's editor; the pane reloads on its notice.
    void setInstallerName(std::string name);
    void setInstallerIdentifier(std::optional<std::string> identifier);
    void setInstallerVersion(std::optional<std::string> version);
    void setMinOSVersion(std::optional<ov::OperatingSystemVersion> version);
    void setMaxOSVersion(std::optional<ov::OperatingSystemVersion> version);
    void setMinMemoryGB(std::int64_t gigabytes);
    void setArchitectures(StoredSet<ProcessorArchitecture> architectures);
    void setAllowedDestinations(StoredSet<AllowedDestination> destinations);

    // Where the signing settings put their group.
    [[nodiscard]] QWidget* codeSigningAndNotarizationStack() const {
        return m_codeSigningAndNotarizationStack;
    }
    // The Gatekeeper scheme, signing identity and notarization account.
    [[nodiscard]] GatekeeperSettingsView* gatekeeperSettings() const {
        return m_gatekeeperSettings;
    }

    // Whether a requirement field shows that its text was refused.
    [[nodiscard]] static bool isMarkedUnreadable(const QLineEdit& field);

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;

private:
    void updateIdentityControls();
    void updateRequirementsControls();
    void updateDestinationControls();
    // Shows under the requirements why their marked fields were not stored.
    void updateRequirementsNote();
    // True for a readable entry; otherwise marks the field with `refusal` (%1: its text).
    bool acceptEntry(QLineEdit& field, bool readable, const QString& refusal);

    void identityNameChanged();
    void identityIdentifierChanged();
    void identityVersionChanged();
    void requirementsMinOSChanged();
    void requirementsMaxOSChanged();
    void requirementsArchitecturesChanged();
    void requirementsMinMemoryGBChanged();
    void toggleDestination(AllowedDestination destination);

    template <class T, class Field>
    // Stores the setting that `field` reaches through the document's editor.
    void commit(T value, Field field);

    QScrollArea* m_scrollingStackView = nullptr;
    QLineEdit* m_identityNameField = nullptr;
    QLineEdit* m_identityIdentifierField = nullptr;
    QLineEdit* m_identityVersionField = nullptr;
    QLineEdit* m_requirementsMinOSField = nullptr;
    QLineEdit* m_requirementsMaxOSField = nullptr;
    ov::OVCNSSegmentedControl* m_requirementsArchitecturesMulti = nullptr;
    QLineEdit* m_requirementsMinMemoryGB = nullptr;
    QLabel* m_requirementsNote = nullptr;
    QCheckBox* m_destinationAllowUserFolderCheckbox = nullptr;
    QCheckBox* m_destinationAllowStartupDiskCheckbox = nullptr;
    QCheckBox* m_destinationAllowAnyDiskCheckbox = nullptr;
    QWidget* m_codeSigningAndNotarizationStack = nullptr;
    GatekeeperSettingsView* m_gatekeeperSettings = nullptr;
    std::vector<ov::ObservationToken> m_notificationObservers;
    ov::ObservationToken m_settingEditsObservation;
};

} // namespace cw
