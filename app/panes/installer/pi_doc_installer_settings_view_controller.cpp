/*
 * Builds the form for an installer's identity, signing, system requirements and install
 * destinations, and keeps it in step with the document. Unlike a pane that commits its values
 * together, each control here has its own slot and setter, and most setters go through commit() to
 * change a single member of the project. Version and memory texts are parsed first: a refused text
 * stays in its field, marked red, and its reason is collected in the note below the group.
 * refresh() reloads the groups from the model, which also clears those marks. It runs when the
 * pane appears and from the observations, so the controls follow changes made elsewhere.
 */
#include "app/panes/installer/pi_doc_installer_settings_view_controller.h"

#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "app/model/text_helpers.h"
#include "app/panes/installer/gatekeeper_settings_view.h"
#include "app/panes/installer/installer_pane_layout.h"
#include "app/panes/installer/installer_pane_support.h"
#include "app/panes/installer/installer_settings_entries.h"
#include "appkit/dialogs.h"
#include "appkit/ovc_ns_segmented_control.h"
#include "foundation/main_queue.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <vector>

namespace cw {

namespace {

// Name of the dynamic property that carries the mark on the field itself, so the controller needs
// no extra flag for each field.
constexpr const char* kUnreadableProperty = "cwUnreadableEntry";
constexpr int kTextFieldWidth = 420;
constexpr int kShortFieldWidth = 140;

// Segment i chooses kArchitectureSegments[i] alone.
constexpr ProcessorArchitecture kArchitectureSegments[] = {
    ProcessorArchitecture::all, ProcessorArchitecture::intel, ProcessorArchitecture::apple};

// No version gives an empty text, which lets the field's placeholder, such as "No minimum", show
// through.
QString versionText(const std::optional<ov::OperatingSystemVersion>& version) {
    return version ? QString::fromStdString(version->string()) : QString();
}

// Marks the field as holding text that was not stored, with the reason as its tool tip; the
// mark goes as soon as the text is edited or the field is reloaded.
void markUnreadable(QLineEdit& field, const QString& reason) {
    field.setProperty(kUnreadableProperty, true);
    // The tool tip does double duty: updateRequirementsNote() reads the reason back from it, so
    // other code must not put a different tip on a marked field.
    field.setToolTip(reason);
    // Changes just the text colour on a copy of the field's palette. It is the same red as the
    // note's style sheet, #d70015.
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, QColor(0xd7, 0x00, 0x15));
    field.setPalette(palette);
}

void clearUnreadableMark(QLineEdit& field) {
    // An unmarked field is left alone, so this can run at each keystroke without resetting the
    // tool tip or palette.
    if (!field.property(kUnreadableProperty).toBool())
        return;
    field.setProperty(kUnreadableProperty, false);
    field.setToolTip({});
    // A default palette sets no colours of its own, so the field goes back to inheriting them from
    // its parent and the application.
    field.setPalette(QPalette());
}

// For text that comes from the model. setText() does not emit textEdited(), so the slot in
// makeField() would not remove the mark and it has to be cleared here.
void setFieldText(QLineEdit& field, const QString& text) {
    clearUnreadableMark(field);
    field.setText(text);
}

QLineEdit* makeField(QWidget* parent, const char* name, const QString& placeholder = {}) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(placeholder);
    // The field is also the context object, so the connection ends with it and the lambda cannot
    // run on a deleted field.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [field] { clearUnreadableMark(*field); });
    return field;
}

} // namespace

PIDocInstallerSettingsViewController::PIDocInstallerSettingsViewController(QWidget* parent)
    : PIDocViewController(parent) {
    OV_ASSERT_MAIN_THREAD();
    // Lives as long as the controller, so edits are followed while the pane is hidden too; the
    // observation made in viewWillAppear() lasts for one appearance.
    m_settingEditsObservation = observeOwnSettingEdits(*this, [this] { refresh(); });
    setObjectName(QStringLiteral("PIDocInstallerSettingsViewController"));
    const ScrollingContent scrolling = addScrollingContent(*this, kGroupSpacing);
    QWidget* content = scrolling.content;
    QVBoxLayout* stack = scrolling.stack;
    m_scrollingStackView = scrolling.scrollArea;

    // Identity.
    QFormLayout* identity = addFormGroup(*stack, tr("Installer"));
    m_identityNameField = makeField(content, "identity_nameField", tr("Installer"));
    m_identityIdentifierField =
        makeField(content, "identity_identifierField", tr("com.example.installer"));
    m_identityVersionField = makeField(content, "identity_versionField", tr("1.0"));
    m_identityNameField->setMaximumWidth(kTextFieldWidth);
    m_identityIdentifierField->setMaximumWidth(kTextFieldWidth);
    m_identityVersionField->setMaximumWidth(kShortFieldWidth);
    identity->addRow(tr("Name:"), m_identityNameField);
    identity->addRow(tr("Identifier:"), m_identityIdentifierField);
    identity->addRow(tr("Version:"), m_identityVersionField);
    connect(m_identityNameField, &QLineEdit::editingFinished, this,
            &PIDocInstallerSettingsViewController::identityNameChanged);
    connect(m_identityIdentifierField, &QLineEdit::editingFinished, this,
            &PIDocInstallerSettingsViewController::identityIdentifierChanged);
    connect(m_identityVersionField, &QLineEdit::editingFinished, this,
            &PIDocInstallerSettingsViewController::identityVersionChanged);

    m_codeSigningAndNotarizationStack = new QWidget(content);
    m_codeSigningAndNotarizationStack->setObjectName(
        QStringLiteral("codeSigningAndNotarizationStack"));
    auto* signing = new QVBoxLayout(m_codeSigningAndNotarizationStack);
    signing->setContentsMargins(0, 0, 0, 0);
    m_gatekeeperSettings = new GatekeeperSettingsView(this, m_codeSigningAndNotarizationStack);
    signing->addWidget(m_gatekeeperSettings);
    stack->addWidget(m_codeSigningAndNotarizationStack);

    // Requirements.
    QFormLayout* requirements = addFormGroup(*stack, tr("Requirements"));
    m_requirementsMinOSField = makeField(content, "requirements_minOSField", tr("No minimum"));
    m_requirementsMaxOSField = makeField(content, "requirements_maxOSField", tr("No maximum"));
    m_requirementsMinOSField->setMaximumWidth(kShortFieldWidth);
    m_requirementsMaxOSField->setMaximumWidth(kShortFieldWidth);
    requirements->addRow(tr("Minimum macOS:"), m_requirementsMinOSField);
    requirements->addRow(tr("Maximum macOS:"), m_requirementsMaxOSField);
    m_requirementsArchitecturesMulti = new ov::OVCNSSegmentedControl(content);
    m_requirementsArchitecturesMulti->setObjectName(
        QStringLiteral("requirements_architecturesMulti"));
    m_requirementsArchitecturesMulti->setSegmentCount(3);
    // The segment numbers are indexes into kArchitectureSegments, so labels, count and array must
    // change together: segment 1 reads "Intel" and stores ProcessorArchitecture::intel.
    m_requirementsArchitecturesMulti->setLabel(tr("All"), 0);
    m_requirementsArchitecturesMulti->setLabel(tr("Intel"), 1);
    m_requirementsArchitecturesMulti->setLabel(tr("Apple Silicon"), 2);
    auto* architectures = new QHBoxLayout;
    architectures->addWidget(m_requirementsArchitecturesMulti);
    architectures->addStretch(1);
    requirements->addRow(tr("Architectures:"), architectures);
    m_requirementsMinMemoryGB = makeField(content, "requirements_minMemoryGB", tr("None"));
    m_requirementsMinMemoryGB->setMaximumWidth(kShortFieldWidth / 2);
    auto* memory = new QHBoxLayout;
    memory->addWidget(m_requirementsMinMemoryGB);
    memory->addWidget(new QLabel(tr("GB"), content));
    memory->addStretch(1);
    requirements->addRow(tr("Minimum memory:"), memory);
    m_requirementsNote = new QLabel(content);
    m_requirementsNote->setObjectName(QStringLiteral("requirementsNote"));
    m_requirementsNote->setWordWrap(true);
    m_requirementsNote->setMinimumWidth(kTextFieldWidth);
    m_requirementsNote->setStyleSheet(QStringLiteral("color: #d70015;"));
    // Hidden until updateRequirementsNote() has a reason to show.
    m_requirementsNote->hide();
    requirements->addRow(QString(), m_requirementsNote);
    // These connections come after the one makeField() made for the same signal, and Qt calls
    // slots in the order they were connected. The mark is therefore gone by the time the note is
    // rebuilt; the other way round, the note would still list the reason.
    for (QLineEdit* field :
         {m_requirementsMinOSField, m_requirementsMaxOSField, m_requirementsMinMemoryGB})
        connect(field, &QLineEdit::textEdited, this,
                &PIDocInstallerSettingsViewController::updateRequirementsNote);
    connect(m_requirementsMinOSField, &QLineEdit::editingFinished, this,
            &PIDocInstallerSettingsViewController::requirementsMinOSChanged);
    connect(m_requirementsMaxOSField, &QLineEdit::editingFinished, this,
            &PIDocInstallerSettingsViewController::requirementsMaxOSChanged);
    connect(m_requirementsArchitecturesMulti, &ov::OVCNSSegmentedControl::segmentClicked, this,
            &PIDocInstallerSettingsViewController::requirementsArchitecturesChanged);
    connect(m_requirementsMinMemoryGB, &QLineEdit::editingFinished, this,
            &PIDocInstallerSettingsViewController::requirementsMinMemoryGBChanged);

    // Destinations.
    QFormLayout* destinations = addFormGroup(*stack, tr("Install Destinations"));
    // Holds the addresses of the member pointers, so the loop below can create the boxes and store
    // them in one place.
    const std::pair<QCheckBox**, std::pair<const char*, QString>> boxes[] = {
        {&m_destinationAllowUserFolderCheckbox,
         {"destination_allowUserFolderCheckbox", tr("The user's home folder")}},
        {&m_destinationAllowStartupDiskCheckbox,
         {"destination_allowStartupDiskCheckbox", tr("The startup disk")}},
        {&m_destinationAllowAnyDiskCheckbox, {"destination_allowAnyDiskCheckbox", tr("Any disk")}},
    };
    for (const auto& [box, title] : boxes) {
        *box = new QCheckBox(title.second, content);
        (*box)->setObjectName(QLatin1String(title.first));
        // Compares addresses to find the first row, so the label column reads "Allow:" once and is
        // empty for the other two boxes.
        destinations->addRow(boxes[0].first == box ? tr("Allow:") : QString(), *box);
    }
    // clicked() is not emitted by setChecked(), so updateDestinationControls() can set the boxes
    // without toggling a destination in the model.
    connect(m_destinationAllowUserFolderCheckbox, &QCheckBox::clicked, this,
            [this] { toggleDestination(AllowedDestination::userFolder); });
    connect(m_destinationAllowStartupDiskCheckbox, &QCheckBox::clicked, this,
            [this] { toggleDestination(AllowedDestination::startUpDisk); });
    connect(m_destinationAllowAnyDiskCheckbox, &QCheckBox::clicked, this,
            [this] { toggleDestination(AllowedDestination::anyDisk); });
    // The signing group's rows line up with the pane's own.
    std::vector<QFormLayout*> forms = {identity, requirements, destinations};
    // findChildren() searches the whole subtree, so forms nested inside the signing view are found
    // as well. That view has to be built before this loop runs.
    for (QFormLayout* form : m_gatekeeperSettings->findChildren<QFormLayout*>()) {
        form->setContentsMargins(12, 0, 0, 0);
        forms.push_back(form);
    }
    // Comes last because it works on the complete list: the pane's three forms and those gathered
    // from the signing view.
    alignFormLabels(forms);
    stack->addStretch(1);
}

PIDocInstallerSettingsViewController::~PIDocInstallerSettingsViewController() = default;

// A field that was never marked has no such property; the invalid QVariant converts to false, so
// it counts as readable.
bool PIDocInstallerSettingsViewController::isMarkedUnreadable(const QLineEdit& field) {
    return field.property(kUnreadableProperty).toBool();
}

// Reloads the groups whatever caused the call. Text that was refused and still stands in a
// requirements field is replaced by the stored value.
void PIDocInstallerSettingsViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    if (!docWindowController())
        return;
    updateIdentityControls();
    m_gatekeeperSettings->updateGatekeeperControls();
    updateRequirementsControls();
    updateDestinationControls();
}

// One observation is added per appearance and dropped in viewDidDisappear(), so showing the pane
// repeatedly does not pile them up. The refresh after it picks up what changed while the pane was
// hidden.
void PIDocInstallerSettingsViewController::viewWillAppear() {
    m_notificationObservers.push_back(observeOwnComponentChanges(*this, [this] { refresh(); }));
    refresh();
}

void PIDocInstallerSettingsViewController::viewDidDisappear() {
    // Empties the whole list, so an observation that must outlast the pane's visibility belongs in
    // a member of its own, as m_settingEditsObservation does.
    m_notificationObservers.clear();
}

// Field is a callable that takes the installer and returns a reference to the member to replace; T
// is the new value and is moved into the editor. Callers pass lambdas with an auto& return type,
// since a plain auto would return a copy.
template <class T, class Field>
void PIDocInstallerSettingsViewController::commit(T value, Field field) {
    document().editor().setSetting(field, std::move(value), {});
}

// --- Identity ----------------------------------------------------------------------------------

void PIDocInstallerSettingsViewController::updateIdentityControls() {
    const PkgInstaller& project = installer();
    // Plain setText() is enough here: the identity texts are not parsed, so these fields are not
    // marked unreadable.
    m_identityNameField->setText(QString::fromStdString(project.name()));
    // A missing identifier or version shows as empty text and so reveals the placeholder, which is
    // an example and not a stored value.
    m_identityIdentifierField->setText(QString::fromStdString(project.identifier.value_or("")));
    m_identityVersionField->setText(QString::fromStdString(project.version.value_or("")));
}

void PIDocInstallerSettingsViewController::identityNameChanged() {
    const std::string text = m_identityNameField->text().toStdString();
    // The name cannot be removed as the identifier and version can, so three spaces, for instance,
    // become "Installer". Other text is passed on as typed, with any spaces around it.
    setInstallerName(isBlank(text) ? std::string("Installer") : text);
}

void PIDocInstallerSettingsViewController::identityIdentifierChanged() {
    const std::string text = m_identityIdentifierField->text().toStdString();
    // Blank text removes the value instead of storing an empty string: "" and "  " give no
    // identifier, while "com.example.installer" is stored as it stands.
    setInstallerIdentifier(isBlank(text) ? std::nullopt : std::optional(text));
}

void PIDocInstallerSettingsViewController::identityVersionChanged() {
    const std::string text = m_identityVersionField->text().toStdString();
    setInstallerVersion(isBlank(text) ? std::nullopt : std::optional(text));
}

// The one identity value that goes through the editor's rename() and not through commit().
void PIDocInstallerSettingsViewController::setInstallerName(std::string name) {
    OV_ASSERT_MAIN_THREAD();
    // The sidebar follows the name through the installer's NameDidChange.
    document().editor().rename(std::move(name), {});
}

void PIDocInstallerSettingsViewController::setInstallerIdentifier(
    std::optional<std::string> identifier) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(identifier), [](PkgInstaller & p) -> auto& { return p.identifier; });
}

void PIDocInstallerSettingsViewController::setInstallerVersion(std::optional<std::string> version) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(version), [](PkgInstaller & p) -> auto& { return p.version; });
}

// --- Requirements ------------------------------------------------------------------------------

void PIDocInstallerSettingsViewController::updateRequirementsNote() {
    // Rebuilds the note from the marks on the three fields, in the order minimum, maximum, memory.
    // If the minimum and the memory are both refused, it has two lines; with no marks it is empty
    // and hidden.
    QStringList reasons;
    for (QLineEdit* field :
         {m_requirementsMinOSField, m_requirementsMaxOSField, m_requirementsMinMemoryGB}) {
        if (isMarkedUnreadable(*field))
            reasons << field->toolTip();
    }
    m_requirementsNote->setText(reasons.join(QLatin1Char('\n')));
    m_requirementsNote->setVisible(!reasons.isEmpty());
}

void PIDocInstallerSettingsViewController::updateRequirementsControls() {
    const PkgInstaller::Options& options = installer().options;
    setFieldText(*m_requirementsMinOSField, versionText(options.minOSVersion));
    setFieldText(*m_requirementsMaxOSField, versionText(options.maxOSVersion));
    // A stored 0 means that there is no minimum, so the field is left empty and shows its "None"
    // placeholder instead of a zero.
    setFieldText(*m_requirementsMinMemoryGB,
                 options.minMemoryGB == 0 ? QString() : QString::number(options.minMemoryGB));
    const auto& architectures = options.architectures;
    for (int segment = 0; segment < 3; ++segment) {
        const ProcessorArchitecture architecture = kArchitectureSegments[segment];
        // An empty set means the same as all, so the first segment lights up for both. With
        // {intel} stored, segment 1 is selected and the other two are not.
        const bool selected = architectures.contains(architecture) ||
                              (architecture == ProcessorArchitecture::all && architectures.empty());
        m_requirementsArchitecturesMulti->setSelected(selected, segment);
    }
    // Must follow the three setFieldText() calls, which clear the marks; run earlier, it would
    // keep reasons for text that is no longer in the fields.
    updateRequirementsNote();
}

// Gate between parsing and storing: a caller goes on to its setter when this returns true. On
// refusal the typed text stays in the field so that the user can correct it, and the model is not
// touched.
bool PIDocInstallerSettingsViewController::acceptEntry(QLineEdit& field, bool readable,
                                                       const QString& refusal) {
    if (readable)
        return true;
    // The refusal's %1 becomes the trimmed text, so an entry of "  abc " is quoted as "abc". The
    // mark has to be set before the note is rebuilt, because the note is read from the marks.
    markUnreadable(field, refusal.arg(field.text().trimmed()));
    updateRequirementsNote();
    return false;
}

void PIDocInstallerSettingsViewController::requirementsMinOSChanged() {
    // The entry reports whether the text was readable separately from the version, so no version
    // value has to double as an error sign.
    const VersionEntry entry = readVersionEntry(m_requirementsMinOSField->text().toStdString());
    if (acceptEntry(*m_requirementsMinOSField, entry.readable,
                    tr("\u201c%1\u201d is not a version such as 13.2 or 13.2.1; the minimum "
                       "stays as it was.")))
        setMinOSVersion(entry.version);
}

void PIDocInstallerSettingsViewController::requirementsMaxOSChanged() {
    const VersionEntry entry = readVersionEntry(m_requirementsMaxOSField->text().toStdString());
    if (acceptEntry(*m_requirementsMaxOSField, entry.readable,
                    tr("\u201c%1\u201d is not a version such as 13.2 or 13.2.1; the maximum "
                       "stays as it was.")))
        setMaxOSVersion(entry.version);
}

void PIDocInstallerSettingsViewController::requirementsMinMemoryGBChanged() {
    const MemoryEntry entry = readMemoryEntry(m_requirementsMinMemoryGB->text().toStdString());
    if (acceptEntry(*m_requirementsMinMemoryGB, entry.readable,
                    tr("\u201c%1\u201d is not a whole number of gigabytes; the minimum memory "
                       "stays as it was.")))
        setMinMemoryGB(entry.gigabytes);
}

void PIDocInstallerSettingsViewController::requirementsArchitecturesChanged() {
    // Begins with the stored set, which is what remains if the control reports a segment outside 0
    // to 2.
    StoredSet<ProcessorArchitecture> architectures = installer().options.architectures;
    const int segment = m_requirementsArchitecturesMulti->selectedSegment();
    if (segment >= 0 && segment < 3)
        architectures = {kArchitectureSegments[segment]};
    // A chosen segment leaves a single member, so this matters for a stored set that was kept:
    // {intel, apple} is folded into {all}, the form the first segment writes.
    if (architectures.contains(ProcessorArchitecture::intel) &&
        architectures.contains(ProcessorArchitecture::apple))
        architectures = {ProcessorArchitecture::all};
    setArchitectures(std::move(architectures));
}

void PIDocInstallerSettingsViewController::setMinOSVersion(
    std::optional<ov::OperatingSystemVersion> version) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(version), [](PkgInstaller & p) -> auto& { return p.options.minOSVersion; });
}

void PIDocInstallerSettingsViewController::setMaxOSVersion(
    std::optional<ov::OperatingSystemVersion> version) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(version), [](PkgInstaller & p) -> auto& { return p.options.maxOSVersion; });
}

void PIDocInstallerSettingsViewController::setMinMemoryGB(std::int64_t gigabytes) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        gigabytes, [](PkgInstaller & p) -> auto& { return p.options.minMemoryGB; });
}

void PIDocInstallerSettingsViewController::setArchitectures(
    StoredSet<ProcessorArchitecture> architectures) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(architectures),
        [](PkgInstaller & p) -> auto& { return p.options.architectures; });
}

// --- Destinations ------------------------------------------------------------------------------

void PIDocInstallerSettingsViewController::updateDestinationControls() {
    const auto& allowed = installer().options.allowedDestinations;
    m_destinationAllowUserFolderCheckbox->setChecked(
        allowed.contains(AllowedDestination::userFolder));
    m_destinationAllowStartupDiskCheckbox->setChecked(
        allowed.contains(AllowedDestination::startUpDisk));
    m_destinationAllowAnyDiskCheckbox->setChecked(allowed.contains(AllowedDestination::anyDisk));
}

void PIDocInstallerSettingsViewController::toggleDestination(AllowedDestination destination) {
    // Works on a copy of the options, so a refused change leaves the model as it was. The whole
    // value is needed and not just the set, because offersInstallDestination() is asked of the
    // options together.
    PkgInstaller::Options options = installer().options;
    auto& allowed = options.allowedDestinations;
    // Flips the stored membership without reading the box: erase() reports whether the destination
    // was there, and if it was not, it is added. From {userFolder}, a click on the startup disk
    // gives both, and a second click gives {userFolder} again.
    if (!allowed.erase(destination))
        allowed.insert(destination);
    // Checked before the commit. Unticking the last box empties the set, and it is then up to the
    // rest of the options whether a destination is still on offer.
    if (!options.offersInstallDestination()) {
        // The box the user unticked goes back to what the model holds.
        updateDestinationControls();
        ov::Alert alert;
        alert.text = tr("The installer needs at least one install destination.");
        alert.informativeText =
            tr("Allow the user's home folder, the startup disk or any disk, or let a "
               "destination expression of the installer script decide.");
        // The alert just informs, so the callback ignores which button closed it.
        ov::Dialogs::shared().runAlert(window(), alert, [](int) {});
        return;
    }
    // Commits the set alone and not the copied options. allowed refers into that local copy, which
    // is not used again, so it can be moved from.
    setAllowedDestinations(std::move(allowed));
}

void PIDocInstallerSettingsViewController::setAllowedDestinations(
    StoredSet<AllowedDestination> destinations) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(destinations),
        [](PkgInstaller & p) -> auto& { return p.options.allowedDestinations; });
}

} // namespace cw
