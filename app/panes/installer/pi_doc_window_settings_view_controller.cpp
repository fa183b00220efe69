/*
 * Fills the background controls from the document's window options and turns each control's signal
 * back into a stored option. An edit runs from the signal to one of the setters, and from there
 * through commit() to the document's editor. refresh() runs the other way, when the view is about
 * to appear and whenever the observation made in the constructor reports a setting edit. The
 * pop-ups meet the enums only in their item data, so tagOf() and its two reverse functions must
 * stay exact inverses. The appearance switch stays outside this loop and talks to the preview view
 * directly.
 */
#include "app/panes/installer/pi_doc_window_settings_view_controller.h"

#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/installer/installer_pane_layout.h"
#include "app/panes/installer/installer_pane_support.h"
#include "app/panes/installer/installer_window_preview_view.h"
#include "appkit/ovc_ns_segmented_control.h"
#include "foundation/main_queue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cw {

namespace {

// These positions both number the labels and decode the clicked segment, so the two uses stay in
// step when a value changes.
constexpr int kLightSegment = 0;
constexpr int kDarkSegment = 1;

// Searches allCases() in order, so an index depends on the order of that list. A value that is not
// listed yields the size of the list, which caseAt() turns into no value.
template <class E> int caseIndex(E value) {
    const std::vector<E> cases = allCases<E>();
    return static_cast<int>(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

// Rejects an index on either side of the list before the cast to an unsigned type, where -1 would
// become a huge index.
template <class E> std::optional<E> caseAt(int index) {
    const std::vector<E> cases = allCases<E>();
    if (index < 0 || index >= static_cast<int>(cases.size()))
        return std::nullopt;
    return cases[static_cast<std::size_t>(index)];
}

} // namespace

int PIDocWindowSettingsViewController::tagOf(WindowBackgroundPosition position) {
    return caseIndex(position) + 1;
}

int PIDocWindowSettingsViewController::tagOf(WindowBackgroundScaling scaling) {
    return caseIndex(scaling);
}

// Undoes the +1 of tagOf(): tag 1 becomes index 0, the first case, while tag 0 becomes index -1
// and gives no value.
std::optional<WindowBackgroundPosition> PIDocWindowSettingsViewController::positionForTag(int tag) {
    return caseAt<WindowBackgroundPosition>(tag - 1);
}

std::optional<WindowBackgroundScaling> PIDocWindowSettingsViewController::scalingForTag(int tag) {
    return caseAt<WindowBackgroundScaling>(tag);
}

PIDocWindowSettingsViewController::PIDocWindowSettingsViewController(QWidget* parent)
    : PIDocViewController(parent) {
    OV_ASSERT_MAIN_THREAD();
    // The callback runs refresh(), which uses the controls created below without null checks, so
    // no setting edit may be reported before this constructor ends.
    m_settingEditsObservation = observeOwnSettingEdits(*this, [this] { refresh(); });
    setObjectName(QStringLiteral("PIDocWindowSettingsViewController"));
    const ScrollingContent scrolling = addScrollingContent(*this, kGroupSpacing);
    QWidget* content = scrolling.content;
    QVBoxLayout* stack = scrolling.stack;

    QFormLayout* form = addFormGroup(*stack, tr("Installer Window Background"));
    m_backgroundImagePathControl = new PkgFileReferenceControl(content);
    m_backgroundImagePathControl->setObjectName(QStringLiteral("backgroundImagePathControl"));
    m_darkBackgroundImagePathControl = new PkgFileReferenceControl(content);
    m_darkBackgroundImagePathControl->setObjectName(
        QStringLiteral("darkBackgroundImagePathControl"));
    form->addRow(tr("Image:"), m_backgroundImagePathControl);
    form->addRow(tr("Dark appearance image:"), m_darkBackgroundImagePathControl);
    connect(m_backgroundImagePathControl, &PkgFileReferenceControl::actionSent, this,
            [this] { setBackgroundImageFile(m_backgroundImagePathControl->fileReference()); });
    connect(m_darkBackgroundImagePathControl, &PkgFileReferenceControl::actionSent, this, [this] {
        setDarkBackgroundImageFile(m_darkBackgroundImagePathControl->fileReference());
    });

    m_positionPopup = new QComboBox(content);
    m_positionPopup->setObjectName(QStringLiteral("positionPopup"));
    // The order here sets only the order on screen. Each item is identified by its tag, so rows
    // can be moved without changing what is stored.
    const std::pair<WindowBackgroundPosition, QString> positions[] = {
        {WindowBackgroundPosition::center, tr("Center")},
        {WindowBackgroundPosition::top, tr("Top")},
        {WindowBackgroundPosition::topLeft, tr("Top Left")},
        {WindowBackgroundPosition::topRight, tr("Top Right")},
        {WindowBackgroundPosition::left, tr("Left")},
        {WindowBackgroundPosition::bottom, tr("Bottom")},
        {WindowBackgroundPosition::bottomLeft, tr("Bottom Left")},
        {WindowBackgroundPosition::bottomRight, tr("Bottom Right")},
        {WindowBackgroundPosition::right, tr("Right")},
    };
    for (const auto& [position, title] : positions)
        m_positionPopup->addItem(title, tagOf(position));
    m_scalingPopup = new QComboBox(content);
    m_scalingPopup->setObjectName(QStringLiteral("scalingPopup"));
    const std::pair<WindowBackgroundScaling, QString> scalings[] = {
        {WindowBackgroundScaling::none, tr("None")},
        {WindowBackgroundScaling::toFit, tr("Stretch to Fit")},
        {WindowBackgroundScaling::proportional, tr("Scale Down Proportionally")},
    };
    for (const auto& [scaling, title] : scalings)
        m_scalingPopup->addItem(title, tagOf(scaling));
    m_dimmedCheckbox = new QCheckBox(tr("Dim the image"), content);
    m_dimmedCheckbox->setObjectName(QStringLiteral("dimmedCheckbox"));
    auto* placement = new QHBoxLayout;
    placement->addWidget(m_positionPopup);
    placement->addSpacing(12);
    placement->addWidget(new QLabel(tr("Scaling:"), content));
    placement->addWidget(m_scalingPopup);
    placement->addSpacing(12);
    placement->addWidget(m_dimmedCheckbox);
    placement->addStretch(1);
    form->addRow(tr("Position:"), placement);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex(), so filling
    // the pop-ups in refresh() does not start another commit.
    connect(m_positionPopup, &QComboBox::activated, this,
            &PIDocWindowSettingsViewController::backgroundPositionChanged);
    connect(m_scalingPopup, &QComboBox::activated, this,
            &PIDocWindowSettingsViewController::backgroundScalingChanged);
    // QCheckBox emits clicked for the user's click but not for setChecked(), which keeps refresh()
    // from storing the value it has just read. With toggled instead, a refresh that changes the
    // box would call the setter.
    connect(m_dimmedCheckbox, &QCheckBox::clicked, this,
            [this] { setBackgroundImageDimmed(m_dimmedCheckbox->isChecked()); });

    auto* previewHeader = new QHBoxLayout;
    previewHeader->addWidget(makeGroupTitle(tr("Preview")));
    previewHeader->addStretch(1);
    m_appearanceSwitch = new ov::OVCNSSegmentedControl(content);
    m_appearanceSwitch->setObjectName(QStringLiteral("appearanceSwitch"));
    m_appearanceSwitch->setSegmentCount(2);
    m_appearanceSwitch->setLabel(tr("Light"), kLightSegment);
    m_appearanceSwitch->setLabel(tr("Dark"), kDarkSegment);
    // No segment is selected until the switch is used: the mock-up follows the
    // window.
    m_appearanceSwitch->setSelectedSegment(-1);
    // The handler goes through the public methods, which select the segment themselves, so a click
    // and a call from code end in the same state. Any segment other than the dark one counts as
    // light.
    connect(m_appearanceSwitch, &ov::OVCNSSegmentedControl::segmentClicked, this,
            [this](int segment) {
                if (segment == kDarkSegment)
                    viewAsDarkMode();
                else
                    viewAsLightMode();
            });
    previewHeader->addWidget(m_appearanceSwitch);
    previewHeader->addSpacing(InstallerWindowPreviewView::kMargin);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(4);
    previewColumn->addLayout(previewHeader);
    m_previewView = new InstallerWindowPreviewView(content);
    previewColumn->addWidget(m_previewView);
    auto* previewRow = new QHBoxLayout;
    previewRow->addLayout(previewColumn);
    // This stretch takes the spare width to the right of the preview, and the one added to the
    // stack takes the spare height below it, so the content stays at the top left as the pane
    // grows.
    previewRow->addStretch(1);
    stack->addLayout(previewRow);
    stack->addStretch(1);
}

// The controls are created with a Qt parent, which deletes its children, so nothing is released by
// hand here.
PIDocWindowSettingsViewController::~PIDocWindowSettingsViewController() = default;

void PIDocWindowSettingsViewController::viewWillAppear() {
    refresh();
}

void PIDocWindowSettingsViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    // The document's installer is read only past this check, so a refresh of a pane that has no
    // window controller leaves the controls as they are.
    if (!docWindowController())
        return;
    const PkgInstaller& project = installer();
    const PkgInstaller::WindowOptions& options = project.windowOptions;
    m_backgroundImagePathControl->setFileReference(options.backgroundImageFile);
    m_backgroundImagePathControl->updateDisplay();
    m_darkBackgroundImagePathControl->setFileReference(options.darkBackgroundImageFile);
    m_darkBackgroundImagePathControl->updateDisplay();
    // The item is looked up by tag, not by position in the pop-up. findData() returns -1 for an
    // unknown tag, and setCurrentIndex(-1) then shows no selection.
    m_scalingPopup->setCurrentIndex(
        m_scalingPopup->findData(tagOf(options.backgroundImageScaling)));
    m_positionPopup->setCurrentIndex(
        m_positionPopup->findData(tagOf(options.backgroundImagePosition)));
    m_dimmedCheckbox->setChecked(options.backgroundImageDimmed);
    // The preview is handed the address of the document's installer, so that object must outlive
    // its use there. The address can be the same as last time while the options behind it have
    // changed, hence the explicit update().
    m_previewView->setInstaller(&project);
    m_previewView->update();
}

// Decodes the tag of the current item. An item without data reads as 0, which is no position tag,
// so nothing is stored in that case.
void PIDocWindowSettingsViewController::backgroundPositionChanged() {
    if (const auto position = positionForTag(m_positionPopup->currentData().toInt()))
        setBackgroundImagePosition(*position);
}

// Scaling tags start at 0, so choosing the third case carries tag 2 and comes back as that same
// case.
void PIDocWindowSettingsViewController::backgroundScalingChanged() {
    if (const auto scaling = scalingForTag(m_scalingPopup->currentData().toInt()))
        setBackgroundImageScaling(*scaling);
}

void PIDocWindowSettingsViewController::viewAsLightMode() {
    OV_ASSERT_MAIN_THREAD();
    m_appearanceSwitch->setSelectedSegment(kLightSegment);
    m_previewView->setAppearance(ov::Appearance::light);
}

void PIDocWindowSettingsViewController::viewAsDarkMode() {
    OV_ASSERT_MAIN_THREAD();
    m_appearanceSwitch->setSelectedSegment(kDarkSegment);
    m_previewView->setAppearance(ov::Appearance::dark);
}

// The editor gets a function that finds the option in a given installer, not a pointer to it.
// `field` is captured by value, so the function does not depend on this call's stack. T comes from
// the value and must match the option's type exactly: a bool passed for dimming needs `field` to
// return bool&.
template <class T, class Field>
void PIDocWindowSettingsViewController::commit(T value, Field field) {
    document().editor().setSetting(
        [field](PkgInstaller& project) -> T& { return field(project.windowOptions); },
        std::move(value), {});
}

// An empty optional takes the same path as a reference and is stored as the option's value. The
// lambda's `auto&` matters here and in the setters below: plain `auto` would return a copy, to
// which the T& in commit() cannot bind.
void PIDocWindowSettingsViewController::setBackgroundImageFile(
    std::optional<PkgFileReference> reference) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(reference),
        [](PkgInstaller::WindowOptions & o) -> auto& { return o.backgroundImageFile; });
}

// The dark image is an option of its own, so setting or emptying it leaves the light image
// untouched.
void PIDocWindowSettingsViewController::setDarkBackgroundImageFile(
    std::optional<PkgFileReference> reference) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        std::move(reference),
        [](PkgInstaller::WindowOptions & o) -> auto& { return o.darkBackgroundImageFile; });
}

void PIDocWindowSettingsViewController::setBackgroundImagePosition(
    WindowBackgroundPosition position) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        position,
        [](PkgInstaller::WindowOptions & o) -> auto& { return o.backgroundImagePosition; });
}

void PIDocWindowSettingsViewController::setBackgroundImageScaling(WindowBackgroundScaling scaling) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        scaling, [](PkgInstaller::WindowOptions & o) -> auto& { return o.backgroundImageScaling; });
}

void PIDocWindowSettingsViewController::setBackgroundImageDimmed(bool dimmed) {
    OV_ASSERT_MAIN_THREAD();
    commit(
        dimmed, [](PkgInstaller::WindowOptions & o) -> auto& { return o.backgroundImageDimmed; });
}

} // namespace cw
