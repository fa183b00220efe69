/*
 * Builds and runs the pane that sets how far an installation can be customised, which packages a
 * standard install takes and how each package is described. Values come in through refresh(),
 * which sets the radio buttons and brings one row model, shared by both lists, to the installer's
 * components. Component edits go out by uid: a copy of the component is changed and
 * commitComponent() writes it back, then reloads the rows. The component observation lasts from
 * viewWillAppear() to viewDidDisappear(), while the one on setting edits is set up in the
 * constructor.
 */
#include "app/panes/installer/pi_doc_installer_choices_view_controller.h"

#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "app/model/text_helpers.h"
#include "app/panes/installer/component_description_delegate.h"
#include "app/panes/installer/installer_choices_model.h"
#include "app/panes/installer/installer_pane_layout.h"
#include "app/panes/installer/installer_pane_support.h"
#include "appkit/editor_click_forwarding.h"
#include "foundation/main_queue.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace cw {

namespace {

constexpr int kDescriptionTrailingSpace = 60;
// Used twice, as the list's spacing and in the height fitListsToRows() computes; the two must
// agree or the last boxes are cut off.
constexpr int kBoxSpacing = 3;

// A list of `model`'s column `column` that lies on the pane like the controls around it: no
// frame, the window's colour, no scroll bars of its own.
QListView* makePaneList(QWidget* parent, QAbstractItemModel* model, int column) {
    auto* view = new QListView(parent);
    // The model goes in before the column is chosen: setModelColumn() ignores a column the current
    // model does not have.
    view->setModel(model);
    view->setFrameShape(QFrame::NoFrame);
    // Lets the height of row 0 stand for every row, which fitListsToRows() relies on.
    view->setUniformItemSizes(true);
    // Rows are never highlighted, yet the current index still moves; descriptionField() opens its
    // editor through that.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    // Without scroll bars a list has to be as tall as its rows, so each change of the row count
    // must reach fitListsToRows().
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModelColumn(column);
    // The list's background only: fields in it keep a field's.
    view->viewport()->setBackgroundRole(QPalette::Window);
    return view;
}

} // namespace

PIDocInstallerChoicesViewController::PIDocInstallerChoicesViewController(QWidget* parent)
    : PIDocViewController(parent) {
    OV_ASSERT_MAIN_THREAD();
    // refresh() returns early while there is no document window, so this callback does no harm
    // before the pane is attached to one.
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
    // A button group is exclusive by default, so checking one button unchecks the other two;
    // updateCustomizationControls() therefore only ever checks.
    m_installChoiceGroup = new QButtonGroup(this);
    auto* radios = new QVBoxLayout;
    radios->setContentsMargins(12, 0, 0, 0);
    for (QRadioButton* button : {m_installChoiceNotAllowedButton, m_installChoiceAllowedButton,
                                 m_installChoiceRequiredButton}) {
        m_installChoiceGroup->addButton(button);
        radios->addWidget(button);
    }
    stack->addLayout(radios);
    // buttonClicked comes from the user's clicks and not from setChecked(), so showing the stored
    // value in updateCustomizationControls() does not write it back as an edit.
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
    m_model = new InstallerChoicesModel(this);
    // The row model stores no choice in the document itself; it hands the uid and the wanted state
    // to setComponent(), which commits them.
    m_model->checkHandler = [this](const std::string& uid, bool selectedByDefault) {
        setComponent(uid, selectedByDefault);
    };
    m_standardInstallView = makePaneList(content, m_model, InstallerChoicesModel::checkboxColumn);
    m_standardInstallView->setObjectName(QStringLiteral("standardInstallView"));
    // The boxes can still be clicked: an item's check state is toggled through the delegate and
    // needs no edit trigger.
    m_standardInstallView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Spaced like a column of checkboxes.
    m_standardInstallView->setSpacing(kBoxSpacing);
    auto* boxes = new QVBoxLayout;
    boxes->setContentsMargins(12, 0, 0, 0);
    boxes->addWidget(m_standardInstallView);
    stack->addLayout(boxes);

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
    m_descriptionsView = makePaneList(m_descriptionsContainerView, m_model,
                                      InstallerChoicesModel::descriptionColumn);
    m_descriptionsView->setObjectName(QStringLiteral("descriptionsView"));
    // Lays the rows out again when the list is resized, so that they follow the width of the pane.
    m_descriptionsView->setResizeMode(QListView::Adjust);
    // CurrentChanged opens a field as soon as its row becomes current, by keyboard or by
    // setCurrentIndex(); descriptionField() counts on this.
    m_descriptionsView->setEditTriggers(QAbstractItemView::CurrentChanged |
                                        QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed);
    m_descriptionDelegate = new ComponentDescriptionDelegate(*m_descriptionsView);
    // The index is turned into a uid at once, because the commit finds its component by uid and
    // not by row. An index without a row commits nothing.
    m_descriptionDelegate->commitHandler = [this](const QModelIndex& index, QPlainTextEdit& field) {
        if (const InstallerChoiceRow* row = m_model->rowValue(index.row()))
            componentDescriptionChanged(row->uid, field);
    };
    m_descriptionsView->setItemDelegate(m_descriptionDelegate);
    // A click on a row's field lands in the field that opens there.
    new ov::EditorClickForwarding(*m_descriptionsView, [this](const QModelIndex& index) {
        // A null answer means the row already has its field open, so nothing is opened a second
        // time.
        return m_descriptionsView->indexWidget(index) ? nullptr : descriptionField(index.row());
    });
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(12, 0, kDescriptionTrailingSpace, 0);
    rows->addWidget(m_descriptionsView);
    descriptions->addLayout(rows);
    stack->addWidget(m_descriptionsContainerView);
    stack->addStretch(1);

    // These two signals share one signature and fit in one list; modelReset has another and is
    // connected separately. Together they keep the list heights right whenever the number of rows
    // changes.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] { fitListsToRows(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { fitListsToRows(); });
    fitListsToRows();
}

PIDocInstallerChoicesViewController::~PIDocInstallerChoicesViewController() = default;

void PIDocInstallerChoicesViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    // Both steps below read installer(), which needs a document.
    if (!docWindowController())
        return;
    updateCustomizationControls();
    reloadComponentRows();
}

void PIDocInstallerChoicesViewController::viewWillAppear() {
    // The refresh that follows catches up with component changes made while the pane was off
    // screen and unobserved. Each call adds an observation, so it has to be paired with
    // viewDidDisappear().
    m_notificationObservers.push_back(observeOwnComponentChanges(*this, [this] { refresh(); }));
    refresh();
}

void PIDocInstallerChoicesViewController::viewDidDisappear() {
    // Dropping the tokens ends the component observation; the setting observation is a separate
    // member and stays.
    m_notificationObservers.clear();
}

// --- Customisation -----------------------------------------------------------------------------

void PIDocInstallerChoicesViewController::updateCustomizationControls() {
    const PkgInstaller& project = installer();
    // With "allow" stored, going from two components to one disables the buttons and shows
    // "never"; adding a second component again brings "allow" back, because the option itself was
    // not touched.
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
    // Reached only when no button is checked; the most restrictive value is the fallback.
    return InstallChoiceCustomization::never;
}

void PIDocInstallerChoicesViewController::setInstallChoiceCustomization(
    InstallChoiceCustomization customization) {
    OV_ASSERT_MAIN_THREAD();
    // The accessor returns a reference (auto&) to the option inside the project it is given; with
    // a plain auto it would return a copy, and the editor could not write through it.
    document().editor().setSetting(
        [](PkgInstaller & project) -> auto& { return project.options.installChoiceCustomization; },
        customization, {});
}

// --- Component rows ----------------------------------------------------------------------------

bool PIDocInstallerChoicesViewController::checkboxesAreChoices() const {
    // Decides whether the boxes can be changed. Three components with "allow" give true; three
    // with "never", or one with "always", give false.
    const PkgInstaller& project = installer();
    return project.components().size() >= 2 &&
           project.options.installChoiceCustomization != InstallChoiceCustomization::never;
}

void PIDocInstallerChoicesViewController::reloadComponentRows() {
    const PkgInstaller& project = installer();
    const bool choices = project.components().size() >= 2;
    // Only the explanation and the descriptions go away for a single package; the list with its
    // one box stays visible.
    m_standardInstallDescriptionLabel->setVisible(choices);
    m_descriptionsContainerView->setVisible(choices);
    std::vector<InstallerChoiceRow> rows;
    rows.reserve(project.components().size());
    int labelWidth = 0;
    for (const PkgComponent& component : project.components()) {
        rows.push_back(
            {component.uid, component.name, component.selectedByDefault, component.description});
        // The widest name sets one label width for all rows, so the fields line up: names 80 and
        // 120 pixels wide give 120 for both.
        labelWidth = std::max(
            labelWidth, m_descriptionDelegate->labelWidth(QString::fromStdString(component.name)));
    }
    // Set on every reload, since it depends on the component count and on the customisation
    // option, and either may have changed.
    m_model->setChoices(checkboxesAreChoices());
    m_model->setRows(std::move(rows));
    m_descriptionDelegate->setLabelWidth(labelWidth);
    // The label width belongs to the delegate and not to the rows, so a repaint is asked for even
    // when no row has changed.
    m_descriptionsView->viewport()->update();
    // The rows' height is known for sure once the list is polished, as it is by now.
    fitListsToRows();
}

void PIDocInstallerChoicesViewController::fitListsToRows() {
    const int rows = m_model->rowCount();
    // The list's spacing lies above and below every row.
    const int box = rows > 0 ? m_standardInstallView->sizeHintForRow(0) + 2 * kBoxSpacing : 0;
    m_standardInstallView->setFixedHeight(rows * box);
    m_descriptionsView->setFixedHeight(rows * (ComponentDescriptionDelegate::kFieldHeight +
                                               ComponentDescriptionDelegate::kRowSpacing));
}

QPlainTextEdit* PIDocInstallerChoicesViewController::descriptionField(int row) {
    OV_ASSERT_MAIN_THREAD();
    const QModelIndex index = m_model->index(row, InstallerChoicesModel::descriptionColumn);
    if (!index.isValid())
        return nullptr;
    // A field that is already open is returned as it is, keeping its text and cursor.
    if (!m_descriptionsView->indexWidget(index)) {
        // Making the row current normally opens its field through the CurrentChanged trigger. If
        // the row was current already nothing is triggered, so the second check calls edit()
        // itself.
        m_descriptionsView->setCurrentIndex(index);
        if (!m_descriptionsView->indexWidget(index))
            m_descriptionsView->edit(index);
    }
    // Null when no field could be opened.
    return qobject_cast<QPlainTextEdit*>(m_descriptionsView->indexWidget(index));
}

void PIDocInstallerChoicesViewController::setComponent(const std::string& uid,
                                                       bool selectedByDefault) {
    OV_ASSERT_MAIN_THREAD();
    // This is a copy, so the installer's component stays unchanged until commitComponent() writes
    // it. An unknown uid, or a state equal to the stored one, returns without an undo step.
    std::optional<PkgComponent> component = installer().component(uid);
    if (!component || component->selectedByDefault == selectedByDefault)
        return;
    component->selectedByDefault = selectedByDefault;
    commitComponent(*component);
}

void PIDocInstallerChoicesViewController::componentDescriptionChanged(const std::string& uid,
                                                                      QPlainTextEdit& field) {
    // The uid may refer into the model's rows, which the commit can replace, so it is used only
    // for this lookup.
    std::optional<PkgComponent> component = installer().component(uid);
    if (!component)
        return;
    const std::string text = field.toPlainText().toStdString();
    // Has to be read before the flag is cleared below. It tells a field that was typed in and
    // emptied again, which stores an empty description, from one that focus only passed through,
    // which leaves the description unset.
    const bool typedIn = field.document()->isModified();
    // The field's edits are committed now (or equal the model): it follows the model again.
    field.document()->setModified(false);
    // Stored exactly as typed: blanks, line breaks, and the empty text of a field that was
    // emptied. Focus merely passing through the empty field of a component without a
    // description is no edit: it would mark the document edited with nothing typed.
    if (!component->description && text.empty() && !typedIn)
        return;
    // An unset description never equals a text, not even an empty one, so a component without a
    // description goes on to the commit here.
    if (component->description == text)
        return;
    component->description = text;
    commitComponent(*component);
}

// Reloads the rows itself when the update reports a change, because the component observer is gone
// while the pane is off screen. When nothing was updated the rows are left alone.
void PIDocInstallerChoicesViewController::commitComponent(const PkgComponent& component) {
    OV_ASSERT_MAIN_THREAD();
    // The model posts ComponentsDidChange; while on screen the observer brings the rows to it
    // (undo and redo included).
    if (document().editor().updateComponent(component, {}))
        reloadComponentRows();
}

} // namespace cw
