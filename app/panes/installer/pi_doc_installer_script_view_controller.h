// The installer script pane: the installer's JavaScript file, whether it may run external
// scripts, the install-check expression and the three expressions that decide whether the
// user's home folder, the startup disk or any disk may be chosen. A switch beside each
// expression says whether it is used; an expression in use may be empty.
//
// Every control commits all six values at once, as the controls show them, as one undo step;
// values equal to the stored ones commit nothing. The edit button reads "New" without a script
// (it creates "Installer Script.js" beside the saved project from the bundled template, stores
// it as a path relative to the project's folder and opens it in the script editor) and "Edit"
// with one; its menu lists the desktop's applications for JavaScript files. Each group has a
// help tip.
//
// Failures: a script file that cannot be created or opened is presented as an error alert; an
// unsaved project is first saved, and nothing is created while it stays unsaved.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "app/model/pkg_installer.h"
#include "foundation/notification_center.h"

#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QMenu;
class QToolButton;

namespace cw {

class PkgFileReferenceControl;

class PIDocInstallerScriptViewController : public PIDocViewController {
    Q_OBJECT

public:
    // The script a new installer starts with, and the template it is made from.
    static constexpr const char* kInstallerScriptFileName = "Installer Script.js";
    static constexpr const char* kInstallerScriptTemplate = ":/panes/Installer.js";
    static constexpr const char* kJavaScriptContentType = "application/javascript";

    explicit PIDocInstallerScriptViewController(QWidget* parent = nullptr);
    ~PIDocInstallerScriptViewController() override;

    void refresh() override;

    // Commits a whole options value (the other panes' fields included).
    void setInstallerOptions(const PkgInstaller::Options& options);
    // The edit button: opens the script, or creates one first.
    void editScriptFile();
    // Makes sure the file `name` exists beside the saved project (from the template when it is
    // new); its reference relative to the project's folder, or none.
    [[nodiscard]] std::optional<PkgFileReference> createScriptFile(const std::string& name);

    void showInstallScriptHelp();
    void showInstallCheckHelp();
    void showDestinationsHelp();

    [[nodiscard]] QToolButton* editButton() const { return m_editButton; }

protected:
    void viewWillAppear() override;

private:
    void updateControls();
    void settingChanged();
    void openScriptDocument(const std::filesystem::path& path, const QString& subtitle);
    void fillExternalEditorsMenu();

    PkgFileReferenceControl* m_installScriptFileRefControl = nullptr;
    QCheckBox* m_installScriptAllowExternalScripts = nullptr;
    QToolButton* m_editButton = nullptr;
    QCheckBox* m_installCheckEnabledSwitch = nullptr;
    QLineEdit* m_installCheckExpressionField = nullptr;
    QCheckBox* m_userFolderSwitch = nullptr;
    QLineEdit* m_userFolderExpressionField = nullptr;
    QCheckBox* m_startupDiskSwitch = nullptr;
    QLineEdit* m_startupDiskExpressionField = nullptr;
    QCheckBox* m_anyDiskSwitch = nullptr;
    QLineEdit* m_anyDiskExpressionField = nullptr;
    QToolButton* m_installScriptHelpButton = nullptr;
    QToolButton* m_installCheckHelpButton = nullptr;
    QToolButton* m_destinationsHelpButton = nullptr;
    ov::ObservationToken m_settingEditsObservation;
};

} // namespace cw
