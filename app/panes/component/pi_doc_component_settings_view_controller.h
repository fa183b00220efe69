// The pane that edits the settings of one component, in four groups: identity (name, package
// identifier, version), options (administrator password, what to do after installing, the
// applications that must not be running), scripts (pre- and post-install scripts with their
// New/Edit buttons, and the extra files the scripts use) and, for a component made from an
// already built package, the built-package group alone (name, the package's identifier and
// version, the package file).
//
// Every edit changes a copy of the current component and commits it with updateComponent();
// an unchanged value commits nothing. The groups are separate views, so the installer settings
// pane can embed the pane with its identity group hidden (viewForInstallerLevel()).
//
// Replacing the built package reads the new package's identifier and version with the package
// inspector; a file that is not a component package is refused with an alert.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws;
// errors are presented to the user.
#pragma once

#include "app/panes/component/component_editing_pane.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace cw {

class PIDocExtraFilesTableViewController;
class PIDocQuitApplicationsTableViewController;
class PkgFileReferenceControl;

class PIDocComponentSettingsViewController : public ComponentEditingPane {
    Q_OBJECT

public:
    enum class ScriptPhase { preInstall, postInstall };

    explicit PIDocComponentSettingsViewController(QWidget* parent = nullptr);
    ~PIDocComponentSettingsViewController() override;

    // The identity, options and scripts groups together, for a pane that embeds this one.
    [[nodiscard]] QWidget* viewForInstallerLevel() const { return m_viewForInstallerLevel; }

    void refresh() override;

    // The groups and their controls.
    [[nodiscard]] QWidget* identityView() const { return m_identityView; }
    [[nodiscard]] QLineEdit* identityNameField() const { return m_identityNameField; }
    [[nodiscard]] QLineEdit* identityIdentifierField() const { return m_identityIdentifierField; }
    [[nodiscard]] QLineEdit* identityVersionField() const { return m_identityVersionField; }
    [[nodiscard]] QWidget* optionsView() const { return m_optionsView; }
    [[nodiscard]] PIDocQuitApplicationsTableViewController* quitAppsController() const {
        return m_quitAppsController;
    }
    [[nodiscard]] QCheckBox* requireAdminPasswordCheckbox() const { return m_requireAdminPassword; }
    [[nodiscard]] QComboBox* afterInstallPopup() const { return m_afterInstallPopup; }
    [[nodiscard]] QToolButton* quitAppsAddButton() const { return m_quitAppsAdd; }
    [[nodiscard]] QToolButton* quitAppsRemoveButton() const { return m_quitAppsRemove; }
    [[nodiscard]] QWidget* scriptingView() const { return m_scriptingView; }
    [[nodiscard]] PIDocExtraFilesTableViewController* extraFilesController() const {
        return m_extraFilesController;
    }
    [[nodiscard]] PkgFileReferenceControl* scriptControl(ScriptPhase phase) const;
    [[nodiscard]] QToolButton* scriptEditButton(ScriptPhase phase) const;
    [[nodiscard]] QToolButton* extraFilesAddButton() const { return m_extraFilesAdd; }
    [[nodiscard]] QToolButton* extraFilesRemoveButton() const { return m_extraFilesRemove; }
    [[nodiscard]] QWidget* builtInfoView() const { return m_builtInfoView; }
    [[nodiscard]] QLineEdit* builtInfoNameField() const { return m_builtInfoNameField; }
    [[nodiscard]] QLineEdit* builtInfoIdentifierField() const { return m_builtInfoIdentifierField; }
    [[nodiscard]] QLineEdit* builtInfoVersionField() const { return m_builtInfoVersionField; }
    [[nodiscard]] PkgFileReferenceControl* builtInfoFileReference() const {
        return m_builtInfoFileReference;
    }

    // The group refreshes.
    void refreshIdentity();
    void refreshOptions();
    void refreshScripting();
    void refreshBuiltInfo();

    // Identity edits: an empty (blank) name becomes "Package", a blank identifier or version
    // none; text is stored untrimmed; an unchanged value commits nothing.
    void nameChanged(const QLineEdit& field);
    void identifierChanged();
    void versionChanged();

    // Options.
    void requireAdminPasswordChanged();
    void afterInstallChanged();
    // Appends "com.apple.mail" for the user to edit in place, and selects it.
    void quitAppsAdd();
    // Asks for an application and appends its bundle identifier; beeps when it has none.
    void quitAppsChoose();
    // Removes every entry equal to the selected identifier.
    void quitAppsRemove();

    // Scripts.
    void scriptChanged(ScriptPhase phase);
    // Appends the files chosen in an open panel, as they are.
    void extraFilesAdd();
    // Removes every entry with the selected file's path.
    void extraFilesRemove();
    // Opens the script in the editor; without one, creates it empty beside the saved project
    // (saving first), stores it and opens it.
    void editScript(ScriptPhase phase);

    // Built package.
    void builtInfoFileReferenceChanged();

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;

private:
    void buildIdentityGroup();
    void buildOptionsGroup();
    void buildScriptingGroup();
    void buildBuiltInfoGroup();
    // A reference to a script named `name` in the saved project's folder, created empty when
    // missing; none when the project stays unsaved or the file cannot be made.
    std::optional<PkgFileReference> createScriptFile(const std::string& name);
    void openScriptInEditor(const std::filesystem::path& url, const QString& subtitle);
    void selectLastQuitApp();

    QWidget* m_viewForInstallerLevel;
    QWidget* m_identityView = nullptr;
    QLineEdit* m_identityNameField = nullptr;
    QLineEdit* m_identityIdentifierField = nullptr;
    QLineEdit* m_identityVersionField = nullptr;
    QWidget* m_optionsView = nullptr;
    PIDocQuitApplicationsTableViewController* m_quitAppsController = nullptr;
    QCheckBox* m_requireAdminPassword = nullptr;
    QComboBox* m_afterInstallPopup = nullptr;
    QToolButton* m_quitAppsAdd = nullptr;
    QToolButton* m_quitAppsRemove = nullptr;
    QWidget* m_scriptingView = nullptr;
    PIDocExtraFilesTableViewController* m_extraFilesController = nullptr;
    PkgFileReferenceControl* m_beforeInstallFileRefControl = nullptr;
    PkgFileReferenceControl* m_afterInstallFileRefControl = nullptr;
    QToolButton* m_preInstallEditButton = nullptr;
    QToolButton* m_postInstallEditButton = nullptr;
    QToolButton* m_extraFilesAdd = nullptr;
    QToolButton* m_extraFilesRemove = nullptr;
    QWidget* m_builtInfoView = nullptr;
    QLineEdit* m_builtInfoNameField = nullptr;
    QLineEdit* m_builtInfoIdentifierField = nullptr;
    QLineEdit* m_builtInfoVersionField = nullptr;
    PkgFileReferenceControl* m_builtInfoFileReference = nullptr;
};

} // namespace cw
