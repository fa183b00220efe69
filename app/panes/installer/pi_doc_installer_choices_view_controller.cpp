#include "app/panes/installer/pi_doc_installer_choices_view_controller.h"

#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "app/model/text_helpers.h"
#include "app/panes/installer/installer_pane_layout.h"
#include "app/panes/installer/installer_pane_support.h"
#include "foundation/main_queue.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace cw {

namespace {

constexpr int kDescriptionHeight = 80;
constexpr int kDescriptionTrailingSpace = 60;

// A multi-line field that, like a text field, says when its editing ends: when it loses focus.
class DescriptionField final : public QPlainTextEdit {
public:
    std::function<void()> editingFinished;

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        if (editingFinished)
            editingFinished();
    }
};

} // namespace

PIDocInstallerChoicesViewController::PIDocInstallerChoicesViewController(QWidget* parent)
    : PIDocViewController(parent) {
    OV_ASSERT_MAIN_THREAD();
    m_settingEditsObservation = observeOwnSettingEdits(*this, [this] { refresh(); });
    setObjectName(QStringLiteral("PIDocInstallerChoicesViewController"));
    const ScrollingContent scrolling = addScrollingContent(*this, 8);
    QWidget* content = scrolling.content;
    QVBoxLayout* stack = scrolling.stack;

    stack->addWidget(makeGroupTitle(tr("Custom Install")));
    m_installChoiceDescriptionLabel = new QLabel(content);
    m_installChoiceDescriptionLabel->setObjectName(QStringLiteral("installChoiceDescriptionLabel"));
    m_installChoiceDescriptionLabel->setWordWrap(true);
    stack->addWidget(m_installChoiceDescriptionLabel);
    m_installChoiceNotAllowedButton = new QRadioButton(tr("Never: standard install only"), content);
    m_installChoiceAllowedButton =
        new QRadioButton(tr("Allow: the user may customize the installation"), content);
    m_installChoiceRequiredButton =
        new QRadioButton(tr("Always: the installer starts with the choice of packages"), content);
    m_installChoiceNotAllowedButton->setObjectName(QStringLiteral("installChoiceNotAllowedButton"));
    m_installChoiceAllowedButton->setObjectName(QStringLiteral("installChoiceAllowedButton"));
    m_installChoiceRequiredButton->setObjectName(QStringLiteral("installChoiceRequiredButton"));
    m_installChoiceGroup = new QButtonGroup(this);
    auto* radios = new QVBoxLayout;
    radios->setContentsMargins(12, 0, 0, 0);
    for (QRadioButton* button : {m_installChoiceNotAllowedButton, m_installChoiceAllowedButton,
                                 m_installChoiceRequiredButton}) {
        m_installChoiceGroup->addButton(button);
        radios->addWidget(button);
    }
    stack->addLayout(radios);
    connect(m_installChoiceGroup, &QButtonGroup::buttonClicked, this,
            [this] { setInstallChoiceCustomization(customizationFromButtons()); });

    stack->addSpacing(kGroupSpacing);
    stack->addWidget(makeGroupTitle(tr("Standard Install")));
    m_standardInstallDescriptionLabel =
        new QLabel(tr("Packages installed by a standard install (the ones selected when the "
                      "user customizes):"),
                   content);
    m_standardInstallDescriptionLabel->setObjectName(
        QStringLiteral("standardInstallDescriptionLabel"));
    m_standardInstallDescriptionLabel->setWordWrap(true);
    stack->addWidget(m_standardInstallDescriptionLabel);
    m_standardInstallStackView = new QVBoxLayout;
    m_standardInstallStackView->setContentsMargins(12, 0, 0, 0);
    stack->addLayout(m_standardInstallStackView);

    m_descriptionsContainerView = new QWidget(content);
    m_descriptionsContainerView->setObjectName(QStringLiteral("descriptionsContainerView"));
    auto* descriptions = new QVBoxLayout(m_descriptionsContainerView);
    descriptions->setContentsMargins(0, kGroupSpacing, 0, 0);
    descriptions->addWidget(makeGroupTitle(tr("Descriptions")));
    m_standardInstallTipLabel =
        new QLabel(tr("Shown in the custom install when the user points at a package."),
                   m_descriptionsContainerView);
    m_standardInstallTipLabel->setObjectName(QStringLiteral("standardInstallTipLabel"));
    m_standardInstallTipLabel->setWordWrap(true);
    descriptions->addWidget(m_standardInstallTipLabel);
    m_descriptionsGrid = new QGridLayout;
    m_descriptionsGrid->setContentsMargins(12, 0, kDescriptionTrailingSpace, 0);
    m_descriptionsGrid->setHorizontalSpacing(8);
    m_descriptionsGrid->setColumnStretch(1, 1);
    descriptions->addLayout(m_descriptionsGrid);
    stack->addWidget(m_descriptionsContainerView);
    stack->addStretch(1);
}

PIDocInstallerChoicesViewController::~PIDocInstallerChoicesViewController() = default;

void PIDocInstallerChoicesViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    if (!docWindowController())
        return;
    updateCustomizationControls();
    reloadComponentRows();
}

void PIDocInstallerChoicesViewController::viewWillAppear() {
    m_notificationObservers.push_back(observeOwnComponentChanges(*this, [this] { refresh(); }));
    refresh();
}

void PIDocInstallerChoicesViewController::viewDidDisappear() {
    m_notificationObservers.clear();
}

// --- Customisation -----------------------------------------------------------------------------

void PIDocInstallerChoicesViewController::updateCustomizationControls() {
    const PkgInstaller& project = installer();
    const bool choices = project.components().size() >= 2;
    for (QRadioButton* button : {m_installChoiceNotAllowedButton, m_installChoiceAllowedButton,
                                 m_installChoiceRequiredButton})
        button->setEnabled(choices);
    if (!choices) {
        // Only the controls show "never"; the stored value stays.
        m_installChoiceDescriptionLabel->setText(
            tr("The installer has a single package, so there is nothing to customize."));
        m_installChoiceNotAllowedButton->setChecked(true);
        return;
    }
    m_installChoiceDescriptionLabel->setText(
        tr("Whether the person who runs the installer may choose which packages to install."));
    switch (project.options.installChoiceCustomization) {
    case InstallChoiceCustomization::never:
        m_installChoiceNotAllowedButton->setChecked(true);
        break;
    case InstallChoiceCustomization::allow:
        m_installChoiceAllowedButton->setChecked(true);
        break;
    case InstallChoiceCustomization::always:
        m_installChoiceRequiredButton->setChecked(true);
        break;
    }
}

InstallChoiceCustomization PIDocInstallerChoicesViewController::customizationFromButtons() const {
    if (m_installChoiceNotAllowedButton->isChecked())
        return InstallChoiceCustomization::never;
    if (m_installChoiceAllowedButton->isChecked())
        return InstallChoiceCustomization::allow;
    if (m_installChoiceRequiredButton->isChecked())
        return InstallChoiceCustomization::always;
    return InstallChoiceCustomization::never;
}

void PIDocInstallerChoicesViewController::setInstallChoiceCustomization(
    InstallChoiceCustomization customization) {
    OV_ASSERT_MAIN_THREAD();
    document().editor().setSetting(
        [](PkgInstaller & project) -> auto& { return project.options.installChoiceCustomization; },
        customization, {});
}

// --- Component rows ----------------------------------------------------------------------------

bool PIDocInstallerChoicesViewController::checkboxesAreChoices() const {
    const PkgInstaller& project = installer();
    return project.components().size() >= 2 &&
           project.options.installChoiceCustomization != InstallChoiceCustomization::never;
}

void PIDocInstallerChoicesViewController::reloadComponentRows() {
    std::vector<Row> rows;
    for (const PkgComponent& component : installer().components())
        rows.push_back({component.uid, component.name});
    if (rows == m_rows)
        updateComponentRows();
    else
        rebuildComponentRows();
}

void PIDocInstallerChoicesViewController::rebuildComponentRows() {
    // The old rows go later: a row's own editing may have led here.
    const auto retire = [](QWidget* widget, QLayout* layout) {
        layout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    };
    for (QCheckBox* checkbox : m_standardInstallCheckboxes)
        retire(checkbox, m_standardInstallStackView);
    m_standardInstallCheckboxes.clear();
    for (QLabel* label : m_descriptionLabels)
        retire(label, m_descriptionsGrid);
    m_descriptionLabels.clear();
    for (QPlainTextEdit* field : m_descriptionFields) {
        static_cast<DescriptionField*>(field)->editingFinished = nullptr;
        retire(field, m_descriptionsGrid);
    }
    m_descriptionFields.clear();
    m_rows.clear();

    QWidget* checkboxParent = m_standardInstallDescriptionLabel->parentWidget();
    int gridRow = 0;
    for (const PkgComponent& component : installer().components()) {
        m_rows.push_back({component.uid, component.name});
        const QString name = QString::fromStdString(component.name);
        auto* checkbox = new QCheckBox(name, checkboxParent);
        connect(checkbox, &QCheckBox::clicked, this,
                [this, checkbox] { packageSelectedChanged(checkbox); });
        m_standardInstallStackView->addWidget(checkbox);
        m_standardInstallCheckboxes.push_back(checkbox);

        auto* label = new QLabel(name + QStringLiteral(":"), m_descriptionsContainerView);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* field = new DescriptionField;
        field->setParent(m_descriptionsContainerView);
        field->setFixedHeight(kDescriptionHeight);
        field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        field->setTabChangesFocus(true);
        field->editingFinished = [this, uid = component.uid, field] {
            componentDescriptionChanged(uid, field);
        };
        m_descriptionsGrid->addWidget(label, gridRow, 0);
        m_descriptionsGrid->addWidget(field, gridRow, 1);
        ++gridRow;
        m_descriptionLabels.push_back(label);
        m_descriptionFields.push_back(field);
    }
    updateComponentRows();
}

void PIDocInstallerChoicesViewController::updateComponentRows() {
    const PkgInstaller& project = installer();
    const bool choices = project.components().size() >= 2;
    m_standardInstallDescriptionLabel->setVisible(choices);
    m_descriptionsContainerView->setVisible(choices);
    const bool enabled = checkboxesAreChoices();
    const std::vector<PkgComponent>& components = project.components();
    for (std::size_t index = 0; index < components.size() && index < m_rows.size(); ++index) {
        const PkgComponent& component = components[index];
        QCheckBox* checkbox = m_standardInstallCheckboxes[index];
        // Without a choice every component is installed: shown checked, whatever is stored.
        checkbox->setChecked(!enabled || component.selectedByDefault);
        checkbox->setEnabled(enabled);
        QPlainTextEdit* field = m_descriptionFields[index];
        const QString description = QString::fromStdString(component.description.value_or(""));
        // A field with edits of its own not yet committed keeps them; others show the model,
        // set only when it differs so that the cursor stays.
        if (!field->document()->isModified() && field->toPlainText() != description)
            field->setPlainText(description);
    }
}

void PIDocInstallerChoicesViewController::packageSelectedChanged(QCheckBox* checkbox) {
    const auto found =
        std::find(m_standardInstallCheckboxes.begin(), m_standardInstallCheckboxes.end(), checkbox);
    if (found == m_standardInstallCheckboxes.end())
        return;
    const auto index = static_cast<std::size_t>(found - m_standardInstallCheckboxes.begin());
    if (index >= m_rows.size())
        return;
    setComponent(m_rows[index].uid, checkbox->isChecked());
}

void PIDocInstallerChoicesViewController::setComponent(const std::string& uid,
                                                       bool selectedByDefault) {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgComponent> component = installer().component(uid);
    if (!component || component->selectedByDefault == selectedByDefault)
        return;
    component->selectedByDefault = selectedByDefault;
    commitComponent(*component);
}

void PIDocInstallerChoicesViewController::componentDescriptionChanged(const std::string& uid,
                                                                      QPlainTextEdit* field) {
    std::optional<PkgComponent> component = installer().component(uid);
    if (!component)
        return;
    const std::string text = field->toPlainText().toStdString();
    const bool typedIn = field->document()->isModified();
    // The field's edits are committed now (or equal the model): it follows the model again.
    field->document()->setModified(false);
    // Stored exactly as typed: blanks, line breaks, and the empty text of a field that was
    // emptied. Focus merely passing through the empty field of a component without a
    // description is no edit: it would mark the document edited with nothing typed.
    if (!component->description && text.empty() && !typedIn)
        return;
    if (component->description == text)
        return;
    component->description = text;
    commitComponent(*component);
}

void PIDocInstallerChoicesViewController::commitComponent(const PkgComponent& component) {
    OV_ASSERT_MAIN_THREAD();
    // The model posts ComponentsDidChange; while on screen the observer reloads, in place (undo
    // and redo included).
    if (document().editor().updateComponent(component, {}))
        reloadComponentRows();
}

} // namespace cw
