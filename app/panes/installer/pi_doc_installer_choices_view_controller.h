// The installer choices pane: whether the person who runs the installer may customise the
// installation (never, allow, always: three radio buttons), and for every component whether it
// is selected in a standard install (a checkbox) and its description (a multi-line field).
//
// With fewer than two components there is nothing to choose: the radio buttons are disabled and
// show "never", the single checkbox is checked and disabled, and the descriptions are hidden;
// the stored values stay as they are. The same holds for the checkboxes when customisation is
// never allowed.
//
// Edits commit at once with one undo step: the customisation value into the installer's
// options, a component's selection or description by writing the whole component back by uid
// (PkgInstaller::update, which posts ComponentsDidChange). A description field commits when its
// editing ends; blank text stores no description. The rows are rebuilt only when the component
// list itself changes (components added, removed, reordered or renamed); any other change
// updates the rows in place, so a field the user is typing in survives another row's commit.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "app/model/model_enums.h"
#include "foundation/notification_center.h"

#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QVBoxLayout;

namespace cw {

class PkgComponent;

class PIDocInstallerChoicesViewController : public PIDocViewController {
    Q_OBJECT

public:
    explicit PIDocInstallerChoicesViewController(QWidget* parent = nullptr);
    ~PIDocInstallerChoicesViewController() override;

    void refresh() override;

    void setInstallChoiceCustomization(InstallChoiceCustomization customization);
    // Writes a component's selection in a standard install; an unknown uid changes nothing.
    void setComponent(const std::string& uid, bool selectedByDefault);
    // Writes `component` back by its uid, with the previous value as the undo step.
    void commitComponent(const PkgComponent& component);

    // The rows, in component order (for tests and screenshots).
    [[nodiscard]] const std::vector<QCheckBox*>& standardInstallCheckboxes() const {
        return m_standardInstallCheckboxes;
    }
    [[nodiscard]] const std::vector<QPlainTextEdit*>& descriptionFields() const {
        return m_descriptionFields;
    }

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;

private:
    struct Row {
        std::string uid;
        std::string name;
        friend bool operator==(const Row&, const Row&) = default;
    };

    void updateCustomizationControls();
    // Rebuilds the rows when the component list differs from what they show, else updates them.
    void reloadComponentRows();
    void rebuildComponentRows();
    void updateComponentRows();
    [[nodiscard]] InstallChoiceCustomization customizationFromButtons() const;
    void packageSelectedChanged(QCheckBox* checkbox);
    void componentDescriptionChanged(const std::string& uid, QPlainTextEdit* field);
    [[nodiscard]] bool checkboxesAreChoices() const;

    std::vector<ov::ObservationToken> m_notificationObservers;
    ov::ObservationToken m_settingEditsObservation;
    QLabel* m_installChoiceDescriptionLabel = nullptr;
    QLabel* m_standardInstallDescriptionLabel = nullptr;
    QRadioButton* m_installChoiceAllowedButton = nullptr;
    QRadioButton* m_installChoiceNotAllowedButton = nullptr;
    QRadioButton* m_installChoiceRequiredButton = nullptr;
    QButtonGroup* m_installChoiceGroup = nullptr;
    QLabel* m_standardInstallTipLabel = nullptr;
    QVBoxLayout* m_standardInstallStackView = nullptr;
    std::vector<QCheckBox*> m_standardInstallCheckboxes;
    QWidget* m_descriptionsContainerView = nullptr;
    // Name labels in column 0, description fields in column 1, one row per component.
    QGridLayout* m_descriptionsGrid = nullptr;
    std::vector<QLabel*> m_descriptionLabels;
    std::vector<QPlainTextEdit*> m_descriptionFields;
    std::vector<Row> m_rows;
};

} // namespace cw
