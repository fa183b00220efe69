/*
 * Edits the settings of one component, either through the package, options and scripts groups or,
 * when the component wraps a built package, through a smaller group that replaces them. The
 * constructor builds both sets once; refresh chooses which is visible and copies the current
 * component into the controls. In the other direction, each control's signal reaches a slot that
 * changes a copy of the component and commits it through editComponent or updateComponent. The two
 * list tables report through handlers that are installed in viewWillAppear and cleared in
 * viewDidDisappear, so they commit only while the pane is shown.
 */
#include "app/panes/component/pi_doc_component_settings_view_controller.h"

#include "app/document/pi_doc_window_commands.h"
#include "app/document/pi_document.h"
#include "app/model/model_enums.h"
#include "app/model/pkg_inspector.h"
#include "app/model/pkg_installer.h"
#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/pi_doc_extra_files_table_view_controller.h"
#include "app/panes/component/pi_doc_quit_applications_table_view_controller.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/external_editor_menu.h"
#include "app/script-editor/install_script_file.h"
#include "appkit/dialogs.h"
#include "appkit/error_presentation.h"
#include "foundation/bundle.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace cw {

namespace {

// The starting entry that quitAppsAdd appends, for the user to type over.
constexpr const char* kNewQuitApp = "com.apple.mail";
constexpr int kListHeight = 120;

// The text as typed, or none when it is blank.
std::optional<std::string> optionalText(const QString& text) {
    // Only the test for blankness trims. Three spaces give none, while " 1.0" is returned with its
    // leading space.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text.toStdString();
}

// None becomes an empty field, which optionalText turns back into none, so committing an untouched
// empty field does not store an empty string.
QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

// The "+" and "−" buttons under a list.
std::pair<QToolButton*, QToolButton*> addRemoveButtons(QWidget* parent, QVBoxLayout* layout) {
    auto* add = new QToolButton(parent);
    add->setText(QStringLiteral("+"));
    auto* remove = new QToolButton(parent);
    remove->setText(QStringLiteral("\u2212"));
    // Nothing is selected in a new list. The refresh methods and the selection handlers set in
    // viewWillAppear enable the button later.
    remove->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    layout->addLayout(row);
    return {add, remove};
}

} // namespace

// The group widgets are made without a parent and get one when a layout takes them in, so each
// must end up in a layout to be owned by the pane.
PIDocComponentSettingsViewController::PIDocComponentSettingsViewController(QWidget* parent)
    : ComponentEditingPane(parent), m_viewForInstallerLevel(new QWidget) {
    OV_ASSERT_MAIN_THREAD();
    auto* groups = new QVBoxLayout(m_viewForInstallerLevel);
    // The build methods set m_identityView, m_optionsView and m_scriptingView, so they have to run
    // before those pointers are added to the layout.
    buildIdentityGroup();
    buildOptionsGroup();
    buildScriptingGroup();
    groups->addWidget(m_identityView);
    groups->addWidget(m_optionsView);
    groups->addWidget(m_scriptingView);
    groups->addStretch();
    buildBuiltInfoGroup();

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_viewForInstallerLevel);
    contentLayout->addWidget(m_builtInfoView);
    // The installer groups are the starting state; refresh swaps the two sets once it knows the
    // component.
    m_builtInfoView->hide();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the content widget, and with it of both sets of groups.
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

PIDocComponentSettingsViewController::~PIDocComponentSettingsViewController() = default;

void PIDocComponentSettingsViewController::buildIdentityGroup() {
    auto* group = new QGroupBox(tr("Package"));
    auto* form = new QFormLayout(group);
    m_identityNameField = new QLineEdit(group);
    m_identityIdentifierField = new QLineEdit(group);
    m_identityIdentifierField->setPlaceholderText(QStringLiteral("com.example.package"));
    m_identityVersionField = new QLineEdit(group);
    m_identityVersionField->setPlaceholderText(QStringLiteral("1.0"));
    form->addRow(tr("Name:"), m_identityNameField);
    form->addRow(tr("Identifier:"), m_identityIdentifierField);
    form->addRow(tr("Version:"), m_identityVersionField);
    // editingFinished comes on Return or when the field loses focus, so an edit is committed as a
    // whole and not once for each typed character. The identifier and version fields work the same
    // way.
    connect(m_identityNameField, &QLineEdit::editingFinished, this,
            [this] { nameChanged(*m_identityNameField); });
    connect(m_identityIdentifierField, &QLineEdit::editingFinished, this,
            &PIDocComponentSettingsViewController::identifierChanged);
    connect(m_identityVersionField, &QLineEdit::editingFinished, this,
            &PIDocComponentSettingsViewController::versionChanged);
    m_identityView = group;
}

void PIDocComponentSettingsViewController::buildOptionsGroup() {
    auto* group = new QGroupBox(tr("Options"));
    auto* layout = new QVBoxLayout(group);
    m_requireAdminPassword = new QCheckBox(tr("Require administrator password"), group);
    layout->addWidget(m_requireAdminPassword);
    auto* afterInstall = new QFormLayout;
    m_afterInstallPopup = new QComboBox(group);
    const std::pair<AfterInstallBehavior, QString> behaviors[] = {
        {AfterInstallBehavior::none, tr("Do Nothing")},
        {AfterInstallBehavior::restart, tr("Require Restart")},
        {AfterInstallBehavior::shutdown, tr("Require Shutdown")},
        {AfterInstallBehavior::logout, tr("Require Logout")},
    };
    // Each item carries its behaviour's tag as data. refreshOptions finds the item by that tag and
    // afterInstallChanged reads it back, so the items can be reordered or retitled without
    // changing what is stored.
    for (const auto& [behavior, title] : behaviors)
        m_afterInstallPopup->addItem(title, menuItemTag(behavior));
    afterInstall->addRow(tr("After installation:"), m_afterInstallPopup);
    layout->addLayout(afterInstall);
    layout->addWidget(new QLabel(tr("Applications that must not be running:"), group));
    m_quitAppsController = new PIDocQuitApplicationsTableViewController(group);
    m_quitAppsController->tableView()->setFixedHeight(kListHeight);
    layout->addWidget(m_quitAppsController->tableView());
    std::tie(m_quitAppsAdd, m_quitAppsRemove) = addRemoveButtons(group, layout);
    // The plain click chooses an application; the menu also offers a new identifier to type.
    auto* menu = new QMenu(QStringLiteral("Quit Apps"), m_quitAppsAdd);
    menu->addAction(QStringLiteral("Add Bundle Identifier"), this,
                    &PIDocComponentSettingsViewController::quitAppsAdd);
    menu->addAction(QStringLiteral("Choose Application…"), this,
                    &PIDocComponentSettingsViewController::quitAppsChoose);
    m_quitAppsAdd->setMenu(menu);
    // In this mode the arrow part opens the menu while a click on the button itself still emits
    // clicked, which is connected to quitAppsChoose below.
    m_quitAppsAdd->setPopupMode(QToolButton::MenuButtonPopup);

    // clicked is sent for user clicks but not for setChecked, so refreshOptions can set the box
    // without committing an edit. The pop-up's activated signal has the same property:
    // setCurrentIndex does not send it.
    connect(m_requireAdminPassword, &QCheckBox::clicked, this,
            &PIDocComponentSettingsViewController::requireAdminPasswordChanged);
    connect(m_afterInstallPopup, &QComboBox::activated, this,
            &PIDocComponentSettingsViewController::afterInstallChanged);
    connect(m_quitAppsAdd, &QToolButton::clicked, this,
            &PIDocComponentSettingsViewController::quitAppsChoose);
    connect(m_quitAppsRemove, &QToolButton::clicked, this,
            &PIDocComponentSettingsViewController::quitAppsRemove);
    m_optionsView = group;
}

void PIDocComponentSettingsViewController::buildScriptingGroup() {
    auto* group = new QGroupBox(tr("Scripts"));
    auto* layout = new QVBoxLayout(group);
    auto* form = new QFormLayout;
    // One pass per script phase builds the same row twice; the phase is captured by value in the
    // two connections, so each row keeps acting on its own script after the loop has ended.
    for (ScriptPhase phase : {ScriptPhase::preInstall, ScriptPhase::postInstall}) {
        auto* control = new PkgFileReferenceControl(group);
        auto* edit = new QToolButton(group);
        edit->setText(tr("New"));
        edit->setPopupMode(QToolButton::MenuButtonPopup);
        // The menu starts empty and stays with the button; refreshScripting refills it, so it must
        // exist before the first refresh.
        edit->setMenu(new QMenu(edit));
        auto* row = new QHBoxLayout;
        row->addWidget(control, 1);
        row->addWidget(edit);
        const bool pre = phase == ScriptPhase::preInstall;
        form->addRow(pre ? tr("Pre-install:") : tr("Post-install:"), row);
        (pre ? m_beforeInstallFileRefControl : m_afterInstallFileRefControl) = control;
        (pre ? m_preInstallEditButton : m_postInstallEditButton) = edit;
        connect(control, &PkgFileReferenceControl::actionSent, this,
                [this, phase] { scriptChanged(phase); });
        connect(edit, &QToolButton::clicked, this, [this, phase] { editScript(phase); });
    }
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("Extra files used by the scripts:"), group));
    m_extraFilesController = new PIDocExtraFilesTableViewController(group);
    m_extraFilesController->tableView()->setFixedHeight(kListHeight);
    layout->addWidget(m_extraFilesController->tableView());
    std::tie(m_extraFilesAdd, m_extraFilesRemove) = addRemoveButtons(group, layout);
    connect(m_extraFilesAdd, &QToolButton::clicked, this,
            &PIDocComponentSettingsViewController::extraFilesAdd);
    connect(m_extraFilesRemove, &QToolButton::clicked, this,
            &PIDocComponentSettingsViewController::extraFilesRemove);
    m_scriptingView = group;
}

void PIDocComponentSettingsViewController::buildBuiltInfoGroup() {
    auto* group = new QGroupBox(tr("Built Package"));
    auto* form = new QFormLayout(group);
    m_builtInfoNameField = new QLineEdit(group);
    m_builtInfoIdentifierField = new QLineEdit(group);
    // Identifier and version are read from the package file in builtInfoFileReferenceChanged, so
    // they are shown here but cannot be typed.
    m_builtInfoIdentifierField->setReadOnly(true);
    m_builtInfoVersionField = new QLineEdit(group);
    m_builtInfoVersionField->setReadOnly(true);
    m_builtInfoFileReference = new PkgFileReferenceControl(group);
    form->addRow(tr("Name:"), m_builtInfoNameField);
    form->addRow(tr("Identifier:"), m_builtInfoIdentifierField);
    form->addRow(tr("Version:"), m_builtInfoVersionField);
    form->addRow(tr("Package file:"), m_builtInfoFileReference);
    // Both sets of groups have a name field, so nameChanged is told which one was edited; reading
    // a fixed field would commit the hidden one's text.
    connect(m_builtInfoNameField, &QLineEdit::editingFinished, this,
            [this] { nameChanged(*m_builtInfoNameField); });
    connect(m_builtInfoFileReference, &PkgFileReferenceControl::actionSent, this,
            &PIDocComponentSettingsViewController::builtInfoFileReferenceChanged);
    m_builtInfoView = group;
}

PkgFileReferenceControl*
PIDocComponentSettingsViewController::scriptControl(ScriptPhase phase) const {
    OV_ASSERT_MAIN_THREAD();
    return phase == ScriptPhase::preInstall ? m_beforeInstallFileRefControl
                                            : m_afterInstallFileRefControl;
}

QToolButton* PIDocComponentSettingsViewController::scriptEditButton(ScriptPhase phase) const {
    OV_ASSERT_MAIN_THREAD();
    return phase == ScriptPhase::preInstall ? m_preInstallEditButton : m_postInstallEditButton;
}

void PIDocComponentSettingsViewController::viewWillAppear() {
    ComponentEditingPane::viewWillAppear();
    QPointer<PIDocComponentSettingsViewController> pane(this);
    // The table controllers hold this function, so it checks a guarded pointer before it touches
    // the pane. Both tables share it.
    const auto commit = [pane](const PkgComponent& component) {
        if (pane)
            pane->updateComponent(component);
    };
    // Removal depends on a selection, so the button follows each change the table reports;
    // refreshOptions sets it as well, after a reload.
    m_quitAppsController->selectionDidChangeHandler = [pane] {
        if (pane)
            pane->m_quitAppsRemove->setEnabled(
                pane->m_quitAppsController->selectedApp().has_value());
    };
    m_quitAppsController->deleteSelectionHandler = [pane] {
        if (pane)
            pane->quitAppsRemove();
    };
    m_quitAppsController->updateComponentHandler = commit;
    m_extraFilesController->selectionDidChangeHandler = [pane] {
        if (pane)
            pane->m_extraFilesRemove->setEnabled(
                pane->m_extraFilesController->selectedFile().has_value());
    };
    m_extraFilesController->deleteSelectionHandler = [pane] {
        if (pane)
            pane->extraFilesRemove();
    };
    m_extraFilesController->updateComponentHandler = commit;
    refresh();
}

void PIDocComponentSettingsViewController::viewDidDisappear() {
    // The element type is spelled out because the two controllers have different types, from which
    // a list of a common base pointer cannot be deduced.
    for (ComponentListTableController* table : std::initializer_list<ComponentListTableController*>{
             m_quitAppsController, m_extraFilesController}) {
        table->selectionDidChangeHandler = nullptr;
        table->deleteSelectionHandler = nullptr;
        table->updateComponentHandler = nullptr;
    }
    ComponentEditingPane::viewDidDisappear();
}

// A component is treated as built exactly when it has a built package file, and no component
// counts as not built. All four refresh methods run whichever set is visible, so the hidden
// controls hold current values too.
void PIDocComponentSettingsViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponent> component = currentComponent();
    const bool built = component && component->builtPackageFile;
    m_identityView->setVisible(!built);
    m_optionsView->setVisible(!built);
    m_scriptingView->setVisible(!built);
    m_builtInfoView->setVisible(built);
    refreshIdentity();
    refreshOptions();
    refreshScripting();
    refreshBuiltInfo();
}

// Identity

void PIDocComponentSettingsViewController::refreshIdentity() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponent> component = currentComponent();
    // Without a component the fields are left as they are; the other refresh methods return early
    // in the same way.
    if (!component)
        return;
    m_identityNameField->setText(QString::fromStdString(component->name));
    m_identityIdentifierField->setText(text(component->identifier));
    m_identityVersionField->setText(text(component->version));
}

// The name is not optional, so a blank field stores "Package", unlike a blank identifier or
// version, which stores none. Other text is kept as typed, outer spaces included.
void PIDocComponentSettingsViewController::nameChanged(const QLineEdit& field) {
    OV_ASSERT_MAIN_THREAD();
    const std::string name =
        field.text().trimmed().isEmpty() ? std::string("Package") : field.text().toStdString();
    // The change refers to the local name, so it relies on editComponent running it before
    // returning.
    editComponent([&name](PkgComponent& component) { component.name = name; });
}

void PIDocComponentSettingsViewController::identifierChanged() {
    OV_ASSERT_MAIN_THREAD();
    editComponent([this](PkgComponent& component) {
        component.identifier = optionalText(m_identityIdentifierField->text());
    });
}

void PIDocComponentSettingsViewController::versionChanged() {
    OV_ASSERT_MAIN_THREAD();
    editComponent([this](PkgComponent& component) {
        component.version = optionalText(m_identityVersionField->text());
    });
}

// Options

void PIDocComponentSettingsViewController::refreshOptions() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    m_requireAdminPassword->setChecked(component->requireAdminPassword);
    // findData gives -1 for a tag that no item carries, which leaves the pop-up without a current
    // item; afterInstallChanged then sees invalid data and does nothing.
    m_afterInstallPopup->setCurrentIndex(
        m_afterInstallPopup->findData(menuItemTag(component->requireAfterInstall)));
    // The table gets the new component first and reloads from it; only then is the selection read,
    // so the remove button matches the list now shown.
    m_quitAppsController->setComponent(component);
    m_quitAppsController->reload();
    m_quitAppsRemove->setEnabled(m_quitAppsController->selectedApp().has_value());
}

void PIDocComponentSettingsViewController::requireAdminPasswordChanged() {
    OV_ASSERT_MAIN_THREAD();
    editComponent([this](PkgComponent& component) {
        component.requireAdminPassword = m_requireAdminPassword->isChecked();
    });
}

void PIDocComponentSettingsViewController::afterInstallChanged() {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgComponent> component = currentComponent();
    const QVariant tag = m_afterInstallPopup->currentData();
    if (!component || !tag.isValid())
        return;
    // The tag is turned back into a behaviour before anything is changed, so a number that matches
    // none leaves the component alone.
    const std::optional<AfterInstallBehavior> behavior = afterInstallBehaviorForTag(tag.toInt());
    if (!behavior)
        return;
    component->requireAfterInstall = *behavior;
    updateComponent(*component);
}

// New entries are appended, so the last one in the committed component is the one just added. The
// component is read again because the caller's copy may not be what is now stored; an empty list
// clears the selection.
void PIDocComponentSettingsViewController::selectLastQuitApp() {
    const std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    const auto& apps = component->requireAppsNotRunning;
    m_quitAppsController->setSelectedApp(apps.empty() ? std::nullopt
                                                      : std::optional<std::string>(apps.back()));
}

void PIDocComponentSettingsViewController::quitAppsAdd() {
    OV_ASSERT_MAIN_THREAD();
    // The entry is committed before it is selected, because selectLastQuitApp looks it up in the
    // current component.
    editComponent(
        [](PkgComponent& component) { component.requireAppsNotRunning.emplace_back(kNewQuitApp); });
    selectLastQuitApp();
}

void PIDocComponentSettingsViewController::quitAppsChoose() {
    OV_ASSERT_MAIN_THREAD();
    // The panel is not opened when there is no component to receive the choice.
    if (!currentComponent())
        return;
    ov::OpenPanelOptions options;
    options.title = QStringLiteral("Select a macOS application");
    options.directory = QStringLiteral("/Applications");
    options.allowsMultipleSelection = false;
    // An application bundle is a folder on disk, so the panel has to offer it as one item to
    // choose.
    options.packagesAsItems = true;
    options.allowedContentTypes = {
        QString::fromStdString(ov::ContentType::application().identifier())};
    // The panel's answer can arrive after the pane is gone, so the callback holds a guarded
    // pointer and not a plain this.
    QPointer<PIDocComponentSettingsViewController> pane(this);
    ov::Dialogs::shared().runOpenPanel(nullptr, options, [pane](const QStringList& paths) {
        if (!pane || paths.isEmpty())
            return;
        // Taken afresh when the answer arrives, so edits made while the panel was open are not
        // overwritten by an older copy.
        std::optional<PkgComponent> component = pane->currentComponent();
        if (!component)
            return;
        std::optional<std::string> identifier;
        try {
            identifier = ov::Bundle::atPath(paths.first().toStdString()).bundleIdentifier();
        } catch (const std::exception&) {
            // Not a bundle.
        }
        // A path that cannot be read as a bundle and a bundle that has no identifier end alike: a
        // beep, and the list stays as it was.
        if (!identifier) {
            QApplication::beep();
            return;
        }
        component->requireAppsNotRunning.push_back(*identifier);
        pane->updateComponent(*component);
        pane->selectLastQuitApp();
    });
}

void PIDocComponentSettingsViewController::quitAppsRemove() {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgComponent> component = currentComponent();
    const std::optional<std::string> selected = m_quitAppsController->selectedApp();
    if (!component || !selected)
        return;
    // The selection is an identifier, not a row, so every equal entry goes: with a, b, a in the
    // list and a selected, only b remains.
    std::erase(component->requireAppsNotRunning, *selected);
    updateComponent(*component);
}

// Scripts

void PIDocComponentSettingsViewController::refreshScripting() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    for (ScriptPhase phase : {ScriptPhase::preInstall, ScriptPhase::postInstall}) {
        const std::optional<PkgFileReference>& script = phase == ScriptPhase::preInstall
                                                            ? component->preInstallScript
                                                            : component->postInstallScript;
        // The control is handed the stored reference, or none, and then told to redraw;
        // scriptChanged later reads the user's choice back from the same control.
        scriptControl(phase)->setFileReference(script);
        scriptControl(phase)->updateDisplay();
        QToolButton* edit = scriptEditButton(phase);
        edit->setText(script ? tr("Edit") : tr("New"));
        // Each refresh rebuilds the menu, so without clearing it the editors would be listed again
        // every time. For a phase without a script it stays empty.
        edit->menu()->clear();
        if (script) {
            QPointer<PIDocComponentSettingsViewController> pane(this);
            ov::fillExternalEditorMenu(
                *edit->menu(), QString::fromLatin1(ov::kShellScriptContentType),
                [pane, phase](const ov::ApplicationInfo& application) {
                    // The script is looked up when an editor is picked, not when the menu is
                    // filled, so a script replaced or removed in between is not opened from an old
                    // path. Without a component, reference or url nothing happens.
                    const std::optional<PkgComponent> current =
                        pane ? pane->currentComponent() : std::nullopt;
                    if (!current)
                        return;
                    const auto& reference = phase == ScriptPhase::preInstall
                                                ? current->preInstallScript
                                                : current->postInstallScript;
                    if (const auto url = reference ? reference->url() : std::nullopt)
                        ov::openScriptExternally(QString::fromStdString(url->string()),
                                                 application);
                });
        }
    }
    m_extraFilesController->setComponent(component);
    m_extraFilesController->reload();
    m_extraFilesRemove->setEnabled(m_extraFilesController->selectedFile().has_value());
}

void PIDocComponentSettingsViewController::scriptChanged(ScriptPhase phase) {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgFileReference> reference = scriptControl(phase)->fileReference();
    std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    // A reference into the local copy, so assigning to it below changes the component that is then
    // committed. Clearing the control gives none, which removes the script from the component.
    auto& field = phase == ScriptPhase::preInstall ? component->preInstallScript
                                                   : component->postInstallScript;
    // Equal paths are the same script, whatever their roots.
    if (field == reference)
        return;
    field = reference;
    updateComponent(*component);
}

void PIDocComponentSettingsViewController::extraFilesAdd() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    ov::OpenPanelOptions options;
    options.packagesAsItems = true;
    QPointer<PIDocComponentSettingsViewController> pane(this);
    ov::Dialogs::shared().runOpenPanel(
        window(), options, [pane, copy = *component](const QStringList& paths) mutable {
            if (!pane || paths.isEmpty())
                return;
            // Chosen paths are stored relative to the document's folder when there is one; a pane
            // without a window controller has no document to ask, so the root is none.
            const std::optional<std::filesystem::path> root =
                pane->docWindowController() ? pane->document().documentFolderURL() : std::nullopt;
            for (const QString& path : paths)
                copy.extraFiles.push_back(
                    PkgFileReference::relativeTo(std::filesystem::path(path.toStdString()), root));
            pane->updateComponent(copy);
        });
}

void PIDocComponentSettingsViewController::extraFilesRemove() {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgComponent> component = currentComponent();
    const std::optional<PkgFileReference> selected = m_extraFilesController->selectedFile();
    if (!component || !selected)
        return;
    // Entries are matched by path alone, so several references with the same path are removed
    // together even if their roots differ.
    std::erase_if(component->extraFiles, [&selected](const PkgFileReference& file) {
        return file.path == selected->path;
    });
    updateComponent(*component);
}

// Opens the phase's script, making one first if needed. A reference that yields a url is opened
// with nothing committed; with no reference, or one without a url, a new file is created, stored
// in the component and then opened.
void PIDocComponentSettingsViewController::editScript(ScriptPhase phase) {
    OV_ASSERT_MAIN_THREAD();
    const bool pre = phase == ScriptPhase::preInstall;
    const QString subtitle =
        pre ? QStringLiteral("Pre-Install Script") : QStringLiteral("Post-Install Script");
    std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    auto& field = pre ? component->preInstallScript : component->postInstallScript;
    if (field && field->url()) {
        openScriptInEditor(*field->url(), subtitle);
        return;
    }
    // The file name is derived from the phase, the number of components in the installer and the
    // component's name.
    const std::string name = ov::installScriptFileName(
        pre ? ov::InstallScriptPhase::preInstall : ov::InstallScriptPhase::postInstall,
        installer().components().size(), component->name);
    const std::optional<PkgFileReference> created = createScriptFile(name);
    // A refused save or a failed creation ends here, before the component is touched.
    if (!created)
        return;
    field = created;
    // The reference is committed before the editor opens, so the component keeps its new script
    // even if opening fails.
    updateComponent(*component);
    if (const auto url = created->url())
        openScriptInEditor(*url, subtitle);
}

std::optional<PkgFileReference>
PIDocComponentSettingsViewController::createScriptFile(const std::string& name) {
    // The script is written into the document's folder, which an unsaved document does not have,
    // so saving comes first. If the save is refused, no file is made.
    if (!docWindowController() || !docWindowController()->ensureDocumentIsSaved())
        return std::nullopt;
    const std::optional<std::filesystem::path> folder = document().documentFolderURL();
    if (!folder)
        return std::nullopt;
    try {
        const std::filesystem::path file = ov::createInstallScriptFile(*folder, name);
        // Only the file name is kept as the path, with the document's folder as its root: a file
        // build.sh created in /Work/Demo gives the path build.sh and the root /Work/Demo.
        return PkgFileReference(file.filename().string(), *folder);
    } catch (const ov::OVError& error) {
        ov::presentError(error, window());
        return std::nullopt;
    }
}

// A failure is shown to the user and goes no further, so callers can treat opening as their last
// step.
void PIDocComponentSettingsViewController::openScriptInEditor(const std::filesystem::path& url,
                                                              const QString& subtitle) {
    try {
        ov::openCodeDocument(url, ov::CodeDocument::CodeDocumentKind::installScript, subtitle);
    } catch (const ov::OVError& error) {
        ov::presentError(error, window());
    }
}

// Built package

void PIDocComponentSettingsViewController::refreshBuiltInfo() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    m_builtInfoNameField->setText(QString::fromStdString(component->name));
    m_builtInfoIdentifierField->setText(text(component->identifier));
    m_builtInfoVersionField->setText(text(component->version));
    m_builtInfoFileReference->setFileReference(component->builtPackageFile);
    m_builtInfoFileReference->updateDisplay();
}

// Works on a local copy and commits once at the end, so file, identifier and version change
// together or not at all. The component's name is left as the user set it.
void PIDocComponentSettingsViewController::builtInfoFileReferenceChanged() {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgComponent> component = currentComponent();
    if (!component)
        return;
    const std::optional<PkgFileReference> reference = m_builtInfoFileReference->fileReference();
    if (!reference) {
        refreshBuiltInfo(); // a built component always keeps its package
        return;
    }
    // The Distribution names the package's own identifier and version, so a new package file is
    // read before it is taken.
    const std::optional<std::filesystem::path> url = reference->url();
    try {
        // A reference without a url is raised as an error inside the try, so it takes the same way
        // out as a package that cannot be inspected; the path, or empty text, goes along for the
        // message.
        if (!url)
            throw PkgInspectionError(PkgInspectionError::Code::fileNotFound,
                                     reference->path.value_or(std::string()));
        const ComponentPkgInfo info = PkgInspector::inspect(*url);
        component->identifier = info.identifier;
        component->version = info.version;
    } catch (const ov::OVError& error) {
        // The control already shows the rejected file, so the stored one is restored before the
        // error is presented.
        refreshBuiltInfo();
        ov::presentError(error, window());
        return;
    }
    // Reached only when inspection succeeded, so the new file is stored with the identifier and
    // version that were read from it.
    component->builtPackageFile = reference;
    updateComponent(*component);
}

} // namespace cw
