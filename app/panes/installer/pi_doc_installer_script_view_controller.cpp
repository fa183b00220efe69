/*
 * Builds the pane where a document's installer script and its four expressions are edited, and
 * moves those values between the controls and the stored installer options. Loading runs through
 * refresh() and updateControls(); saving runs through settingChanged(), which copies the stored
 * options, overwrites the six values shown here and hands the copy to setInstallerOptions(). An
 * observation set up in the constructor calls refresh() after edits, so a commit comes back and
 * corrects the controls. Because a commit takes its values from the controls, they must have been
 * loaded before one happens. The edit button follows its own path: it opens the script, or creates
 * the file, stores its reference and then opens it.
 */
#include "app/panes/installer/pi_doc_installer_script_view_controller.h"

#include "app/document/pi_doc_window_commands.h"
#include "app/document/pi_document.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/installer/installer_pane_layout.h"
#include "app/panes/installer/installer_pane_support.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/external_editor_menu.h"
#include "app/script-editor/install_script_file.h"
#include "appkit/error_presentation.h"
#include "appkit/ovc_help_tip_popover.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "foundation/ov_error.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// Outside any namespace: the macro names the resource file's initialiser, which a static
// library's user must call.
static void initInstallerPaneResources() {
    Q_INIT_RESOURCE(installer_panes);
}

namespace cw {

namespace {

// Owner may read and write, others may read; no execute bit is set.
constexpr mode_t kInstallerScriptMode = 0644;

// The object name is a fixed Latin-1 string, not a translated one, so lookups by name do not
// depend on the language. The caller connects the click.
QToolButton* makeHelpButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("?"));
    button->setAutoRaise(false);
    button->setFixedSize(22, 22);
    return button;
}

// A group title with its help button beside it.
void addTitle(QVBoxLayout& stack, const QString& title, QToolButton* help) {
    auto* row = new QHBoxLayout;
    row->addWidget(makeGroupTitle(title));
    row->addWidget(help);
    row->addStretch(1);
    // The row has no parent until this call; from then on the stack owns it and the row's widgets
    // belong to the stack's widget.
    stack.addLayout(row);
}

// A missing expression and a stored empty one both give an empty text, so the field alone cannot
// tell them apart; the switch beside it carries that difference.
QString expressionText(const std::optional<std::string>& expression) {
    return QString::fromStdString(expression.value_or(""));
}

// The tip is anchored to the button's own rectangle and uses its maximum-x edge, so the button
// passed here must be the one that was clicked.
void showHelpTip(const QString& message, QToolButton* button) {
    ov::OVCHelpTipPopover::displayWithMessage(message, button->rect(), button, ov::RectEdge::maxX,
                                              ov::HelpTipAppearance::light);
}

} // namespace

// Builds and wires the controls but loads no values: that is left to refresh(), which needs a
// window controller. The order matters in places, since the expression controls are null until
// addExpressions() has run for their group.
PIDocInstallerScriptViewController::PIDocInstallerScriptViewController(QWidget* parent)
    : PIDocViewController(parent) {
    OV_ASSERT_MAIN_THREAD();
    // Kept in a member so that the observation lasts as long as the controller, whose this pointer
    // the callback captures.
    m_settingEditsObservation = observeOwnSettingEdits(*this, [this] { refresh(); });
    setObjectName(QStringLiteral("PIDocInstallerScriptViewController"));
    // Registers the resources before the pane can ask for a ":/" path, as createScriptFile() does
    // for the script template.
    initInstallerPaneResources();
    const ScrollingContent scrolling = addScrollingContent(*this, 8);
    QWidget* content = scrolling.content;
    QVBoxLayout* stack = scrolling.stack;

    // The installer script.
    m_installScriptHelpButton = makeHelpButton(content, "installScript_helpButton");
    addTitle(*stack, tr("Installer Script"), m_installScriptHelpButton);
    m_installScriptFileRefControl = new PkgFileReferenceControl(content);
    m_installScriptFileRefControl->setObjectName(QStringLiteral("installScript_fileRefControl"));
    m_editButton = new QToolButton(content);
    m_editButton->setObjectName(QStringLiteral("installScript_editButton"));
    // The button has two parts: a click on its face emits clicked() and runs editScriptFile(),
    // while the arrow opens the menu.
    m_editButton->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu is made once and then refilled or cleared in place, so the code that uses menu()
    // can rely on it being there.
    m_editButton->setMenu(new QMenu(m_editButton));
    m_editButton->setMinimumWidth(84);
    auto* scriptRow = new QHBoxLayout;
    scriptRow->setContentsMargins(12, 0, 0, 0);
    scriptRow->addWidget(m_installScriptFileRefControl, 1);
    scriptRow->addWidget(m_editButton);
    stack->addLayout(scriptRow);
    m_installScriptAllowExternalScripts =
        new QCheckBox(tr("Allow the script to run external scripts and tools"), content);
    m_installScriptAllowExternalScripts->setObjectName(
        QStringLiteral("installScript_allowExternalScripts"));
    auto* allowRow = new QHBoxLayout;
    allowRow->setContentsMargins(12, 0, 0, 0);
    allowRow->addWidget(m_installScriptAllowExternalScripts);
    stack->addLayout(allowRow);
    connect(m_installScriptFileRefControl, &PkgFileReferenceControl::actionSent, this,
            &PIDocInstallerScriptViewController::settingChanged);
    // clicked() comes from the user and not from setChecked(), so updateControls() can load the
    // box without starting a commit. toggled() would fire in both cases.
    connect(m_installScriptAllowExternalScripts, &QCheckBox::clicked, this,
            &PIDocInstallerScriptViewController::settingChanged);
    connect(m_editButton, &QToolButton::clicked, this,
            &PIDocInstallerScriptViewController::editScriptFile);

    // The expressions: a switch and a field each.
    const auto addExpressions =
        [&](const QString& title, QToolButton* help,
            std::initializer_list<std::tuple<QCheckBox**, QLineEdit**, QString, const char*,
                                             const char*, const char*>>
                rows) {
            // The 8 matches the value given to addScrollingContent() for this stack, so the gap
            // added here is the remainder of kGroupSpacing.
            stack->addSpacing(kGroupSpacing - 8);
            addTitle(*stack, title, help);
            auto* grid = new QGridLayout;
            grid->setContentsMargins(12, 0, 0, 0);
            // The field column takes the spare width; the switches keep their own.
            grid->setColumnStretch(1, 1);
            int row = 0;
            // toggle and field are addresses of the member pointers, so the loop stores new
            // controls where updateControls() and settingChanged() look for them.
            for (const auto& [toggle, field, label, switchName, fieldName, placeholder] : rows) {
                *toggle = new QCheckBox(label, content);
                (*toggle)->setObjectName(QLatin1String(switchName));
                *field = new QLineEdit(content);
                (*field)->setObjectName(QLatin1String(fieldName));
                (*field)->setPlaceholderText(QLatin1String(placeholder));
                grid->addWidget(*toggle, row, 0);
                grid->addWidget(*field, row, 1);
                connect(*toggle, &QCheckBox::clicked, this,
                        &PIDocInstallerScriptViewController::settingChanged);
                // editingFinished() comes on Return or when the field loses focus, so typing an
                // expression does not commit at each key. setText() does not emit it, which keeps
                // loading from turning into a commit.
                connect(*field, &QLineEdit::editingFinished, this,
                        &PIDocInstallerScriptViewController::settingChanged);
                ++row;
            }
            stack->addLayout(grid);
        };
    m_installCheckHelpButton = makeHelpButton(content, "installCheck_helpButton");
    // The last string of a row is a placeholder, shown while the field is empty and not part of
    // its text. A switched-on field left empty therefore commits an empty string, not
    // canInstall().
    addExpressions(
        tr("Install Check"), m_installCheckHelpButton,
        {{&m_installCheckEnabledSwitch, &m_installCheckExpressionField, tr("Install only when:"),
          "installCheck_enabledSwitch", "installCheck_expressionField", "canInstall()"}});
    m_destinationsHelpButton = makeHelpButton(content, "destinations_helpButton");
    addExpressions(tr("Destinations"), m_destinationsHelpButton,
                   {{&m_userFolderSwitch, &m_userFolderExpressionField, tr("Home folder when:"),
                     "destinations_userFolderSwitch", "destinations_userFolderExpressionField",
                     "canInstallIntoUserFolder()"},
                    {&m_startupDiskSwitch, &m_startupDiskExpressionField, tr("Startup disk when:"),
                     "destinations_startupDiskSwitch", "destinations_startupDiskExpressionField",
                     "canInstallIntoStartupDisk()"},
                    {&m_anyDiskSwitch, &m_anyDiskExpressionField, tr("Any disk when:"),
                     "destinations_anyDiskSwitch", "destinations_anyDiskExpressionField",
                     "canInstallIntoAnyDisk()"}});
    // One column of switches for both groups, so the fields line up.
    const QCheckBox* toggles[] = {m_installCheckEnabledSwitch, m_userFolderSwitch,
                                  m_startupDiskSwitch, m_anyDiskSwitch};
    // Takes the widest size hint and makes it the minimum width of all four switches: with hints
    // of 120, 150, 160 and 110, each gets 160. Both groups must exist by now, as the pointers are
    // dereferenced here.
    int toggleWidth = 0;
    for (const QCheckBox* toggle : toggles)
        toggleWidth = std::max(toggleWidth, toggle->sizeHint().width());
    for (QCheckBox* toggle :
         {m_installCheckEnabledSwitch, m_userFolderSwitch, m_startupDiskSwitch, m_anyDiskSwitch})
        toggle->setMinimumWidth(toggleWidth);
    // The stretch takes the spare height below the groups, so they stay at the top.
    stack->addStretch(1);

    connect(m_installScriptHelpButton, &QToolButton::clicked, this,
            &PIDocInstallerScriptViewController::showInstallScriptHelp);
    connect(m_installCheckHelpButton, &QToolButton::clicked, this,
            &PIDocInstallerScriptViewController::showInstallCheckHelp);
    connect(m_destinationsHelpButton, &QToolButton::clicked, this,
            &PIDocInstallerScriptViewController::showDestinationsHelp);
}

PIDocInstallerScriptViewController::~PIDocInstallerScriptViewController() = default;

void PIDocInstallerScriptViewController::viewWillAppear() {
    refresh();
}

// Without a window controller there is no document to read, so the call does nothing; this makes
// it harmless to call early.
void PIDocInstallerScriptViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    if (docWindowController())
        updateControls();
}

// Copies the stored options into the controls. The switches and fields are set with setChecked()
// and setText(), which do not emit the signals wired to settingChanged(), so loading them does not
// write back.
void PIDocInstallerScriptViewController::updateControls() {
    const PkgInstaller::Options& options = installer().options;
    if (options.installScript) {
        m_editButton->setText(tr("Edit"));
        fillExternalEditorsMenu();
    } else {
        m_editButton->setText(tr("New"));
        // With no script there is no file to hand to an application, so entries left from an
        // earlier script are removed.
        m_editButton->menu()->clear();
    }
    m_installScriptFileRefControl->setFileReference(options.installScript);
    m_installScriptFileRefControl->updateDisplay();
    m_installScriptAllowExternalScripts->setChecked(options.installScriptAllowsExternalScripts);
    // This array and the next are matched by index, so their order must stay the same: entry 1 is
    // the home folder in both. If one were reordered, an expression would show under the wrong
    // switch and the next commit would store it there.
    const std::pair<QCheckBox*, QLineEdit*> controls[] = {
        {m_installCheckEnabledSwitch, m_installCheckExpressionField},
        {m_userFolderSwitch, m_userFolderExpressionField},
        {m_startupDiskSwitch, m_startupDiskExpressionField},
        {m_anyDiskSwitch, m_anyDiskExpressionField},
    };
    const std::optional<std::string>* expressions[] = {
        &options.installCheckExpression, &options.enableUserFolderDestinationExpression,
        &options.enableStartupDiskDestinationExpression,
        &options.enableAnyDiskDestinationExpression};
    // 4 is the length of both arrays; a new expression needs an entry in each and a higher bound.
    for (std::size_t index = 0; index < 4; ++index) {
        const auto& [toggle, field] = controls[index];
        const std::optional<std::string>& expression = *expressions[index];
        toggle->setChecked(expression.has_value());
        field->setText(expressionText(expression));
        // A field can be edited only while its expression is in use. Ticking a switch commits the
        // field's empty text, and the refresh that follows finds a value and enables the field.
        // Unticking stores no expression, and the refresh then empties and disables it.
        field->setEnabled(expression.has_value());
    }
}

void PIDocInstallerScriptViewController::fillExternalEditorsMenu() {
    // The menu callback runs later, when an application is picked. QPointer becomes null once the
    // controller is destroyed, so a late call returns instead of using a dead object.
    QPointer<PIDocInstallerScriptViewController> weakSelf(this);
    ov::fillExternalEditorMenu(*m_editButton->menu(), QLatin1String(kJavaScriptContentType),
                               [weakSelf](const ov::ApplicationInfo& application) {
                                   if (!weakSelf)
                                       return;
                                   // The script named now, which may have changed since the menu
                                   // was filled.
                                   const auto& script = weakSelf->installer().options.installScript;
                                   // Without a script, or with a reference that yields no URL,
                                   // this stays empty and picking an application does nothing.
                                   const auto url = script ? script->url() : std::nullopt;
                                   if (url)
                                       ov::openScriptExternally(
                                           QString::fromStdString(url->string()), application);
                               });
}

// One slot serves every setting control, so it does not need to know which one changed; it reads
// them all.
void PIDocInstallerScriptViewController::settingChanged() {
    // Starts from a copy of the stored options so that values edited in other panes, such as the
    // minimum macOS version, are carried through unchanged.
    PkgInstaller::Options options = installer().options;
    options.installScript = m_installScriptFileRefControl->fileReference();
    options.installScriptAllowsExternalScripts = m_installScriptAllowExternalScripts->isChecked();
    // The switch decides before the text does: switched off gives no value whatever the field
    // holds, switched on with "canInstall()" gives that text, and switched on with an empty field
    // gives an empty string.
    const auto expression = [](QCheckBox* toggle, QLineEdit* field) -> std::optional<std::string> {
        // An expression in use is stored as typed, even empty.
        if (!toggle->isChecked())
            return std::nullopt;
        return field->text().toStdString();
    };
    options.installCheckExpression =
        expression(m_installCheckEnabledSwitch, m_installCheckExpressionField);
    options.enableUserFolderDestinationExpression =
        expression(m_userFolderSwitch, m_userFolderExpressionField);
    options.enableStartupDiskDestinationExpression =
        expression(m_startupDiskSwitch, m_startupDiskExpressionField);
    options.enableAnyDiskDestinationExpression =
        expression(m_anyDiskSwitch, m_anyDiskExpressionField);
    setInstallerOptions(options);
}

// Replaces the options as a whole, so a caller should begin with a fresh copy of
// installer().options; a value built from scratch would reset what the other panes store there.
void PIDocInstallerScriptViewController::setInstallerOptions(const PkgInstaller::Options& options) {
    OV_ASSERT_MAIN_THREAD();
    // The lambda tells the editor which part of the project to replace. Its auto& return type
    // matters: plain auto would yield a copy rather than the member itself.
    document().editor().setSetting([](PkgInstaller & project) -> auto& { return project.options; },
                                   options, {});
}

void PIDocInstallerScriptViewController::editScriptFile() {
    OV_ASSERT_MAIN_THREAD();
    const QString subtitle = tr("Installer Script");
    const auto& script = installer().options.installScript;
    // A stored reference that yields no URL is handled like a missing script: the code goes on to
    // createScriptFile() and the new reference takes its place.
    if (const auto url = script ? script->url() : std::nullopt) {
        openScriptDocument(*url, subtitle);
        return;
    }
    const std::optional<PkgFileReference> reference = createScriptFile(kInstallerScriptFileName);
    if (!reference)
        return;
    // The options are copied after createScriptFile(), which may have had the document saved
    // first, so the commit builds on the values current at this moment.
    PkgInstaller::Options options = installer().options;
    options.installScript = reference;
    // The reference is stored before the editor opens, so the project keeps its script even if
    // opening it fails.
    setInstallerOptions(options);
    if (const auto url = reference->url())
        openScriptDocument(*url, subtitle);
}

std::optional<PkgFileReference>
PIDocInstallerScriptViewController::createScriptFile(const std::string& name) {
    OV_ASSERT_MAIN_THREAD();
    // The script goes into the document's folder and its reference is relative to that folder, so
    // neither can be worked out before the document has a place on disk.
    if (!docWindowController()->ensureDocumentIsSaved())
        return std::nullopt;
    const std::optional<std::filesystem::path> folder = document().documentFolderURL();
    if (!folder)
        return std::nullopt;
    // For a folder "/Projects/Demo" and the name "Installer Script.js", the target is
    // "/Projects/Demo/Installer Script.js", referred to relative to "/Projects/Demo".
    const PkgFileReference reference = PkgFileReference::relativeTo(*folder / name, *folder);
    // Checked before anything is written, so no file is left behind that the project could not
    // refer to.
    if (!reference.url())
        return std::nullopt;
    QByteArray contents;
    QFile scriptTemplate{QString::fromLatin1(kInstallerScriptTemplate)};
    // If the template cannot be opened, contents stays empty and the script is created without
    // text.
    if (scriptTemplate.open(QIODevice::ReadOnly))
        contents = scriptTemplate.readAll();
    try {
        // A file of that name already there is the script, unchanged.
        (void)ov::createScriptFile(
            *folder, name,
            std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())),
            kInstallerScriptMode);
    } catch (const ov::OVError& error) {
        // The failure is shown here and reported as no reference, which makes editScriptFile()
        // return before it touches the options.
        ov::presentError(error, window());
        return std::nullopt;
    }
    return reference;
}

// Shows a failure to open by itself, so both paths of editScriptFile() can call it without
// checking a result.
void PIDocInstallerScriptViewController::openScriptDocument(const std::filesystem::path& path,
                                                            const QString& subtitle) {
    try {
        (void)ov::openCodeDocument(path, ov::CodeDocument::CodeDocumentKind::installerScript,
                                   subtitle);
    } catch (const ov::OVError& error) {
        ov::presentError(error, window());
    }
}

void PIDocInstallerScriptViewController::showInstallScriptHelp() {
    OV_ASSERT_MAIN_THREAD();
    showHelpTip(tr("The installer script is a JavaScript file that the Installer "
                   "runs before it "
                   "shows its window. Its functions can be named by the install "
                   "check and the "
                   "destination expressions below. Allow external scripts only "
                   "when the script "
                   "runs tools with system.run()."),
                m_installScriptHelpButton);
}

void PIDocInstallerScriptViewController::showInstallCheckHelp() {
    OV_ASSERT_MAIN_THREAD();
    showHelpTip(tr("A JavaScript expression that decides whether the installation may go "
                   "ahead at all, for example canInstall(). When it is false, the "
                   "Installer "
                   "stops before anything is installed."),
                m_installCheckHelpButton);
}

// The text refers to the function shown in the field, which is the placeholder set in the
// constructor; the two have to stay in step.
void PIDocInstallerScriptViewController::showDestinationsHelp() {
    OV_ASSERT_MAIN_THREAD();
    showHelpTip(tr("JavaScript expressions that decide whether the user's home "
                   "folder, the "
                   "startup disk or any disk may be chosen as the destination. "
                   "An expression "
                   "in use replaces the matching choice of the Installer "
                   "Settings pane; an "
                   "empty one calls the function shown in its field."),
                m_destinationsHelpButton);
}

} // namespace cw
