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
// editing ends, exactly as typed.
//
// Both lists show one model of the components (InstallerChoicesModel, a row per component keyed
// by uid): a change of the component list changes only the rows that differ. The boxes are
// checkable rows of a list; the descriptions are drawn by a delegate, with a live field only on
// the row being edited, which survives another row's commit.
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
class QLabel;
class QListView;
class QPlainTextEdit;
class QRadioButton;

namespace cw {

class ComponentDescriptionDelegate;
class InstallerChoicesModel;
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

    // The rows, in component order; the lists show its columns.
    [[nodiscard]] InstallerChoicesModel& model() const { return *m_model; }
    [[nodiscard]] QListView* standardInstallView() const { return m_standardInstallView; }
    [[nodiscard]] QListView* descriptionsView() const { return m_descriptionsView; }
    // Opens the description field of row `row` (ending the editing of any other) and answers
    // it; null outside the rows.
    [[nodiscard]] QPlainTextEdit* descriptionField(int row);

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;

private:
    void updateCustomizationControls();
    // Brings the rows to the installer's components.
    void reloadComponentRows();
    // Both lists as tall as their rows: the pane scrolls, not the lists.
    void fitListsToRows();
    [[nodiscard]] InstallChoiceCustomization customizationFromButtons() const;
    void componentDescriptionChanged(const std::string& uid, QPlainTextEdit& field);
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
    InstallerChoicesModel* m_model = nullptr;
    QListView* m_standardInstallView = nullptr;
    QWidget* m_descriptionsContainerView = nullptr;
    QListView* m_descriptionsView = nullptr;
    ComponentDescriptionDelegate* m_descriptionDelegate = nullptr;
};

} // namespace cw
