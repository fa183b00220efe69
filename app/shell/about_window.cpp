#include "app/shell/about_window.h"

#include "app/shell/app_delegate.h"
#include "app/shell/release_notes_window.h"
#include "appkit/screens.h"
#include "appkit/workspace.h"
#include "foundation/bundle.h"
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace cw {

namespace {

QString plainText(const ov::PlistValue* value) {
    if (!value || value->isNull()) {
        return QStringLiteral("???");
    }
    switch (value->kind()) {
    case ov::PlistValue::Kind::String:
        return QString::fromStdString(value->asString());
    case ov::PlistValue::Kind::Integer:
        return QString::number(value->asInteger());
    case ov::PlistValue::Kind::Real:
        return QString::number(value->asReal());
    case ov::PlistValue::Kind::Boolean:
        return value->asBoolean() ? "1" : "0";
    default:
        return QString::fromStdString(ov::toJson(*value).dump());
    }
}

QToolButton* linkButton(const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    // A border only while the mouse is over the button.
    button->setAutoRaise(true);
    return button;
}

// Does nothing when the bundle has no such resource.
void openResource(const ov::Bundle& bundle, std::string_view name, std::string_view type) {
    if (auto path = bundle.pathForResource(name, type)) {
        ov::Workspace::shared().openURL(
            QUrl::fromLocalFile(QString::fromStdString(path->string())));
    }
}

} // namespace

ov::PlistValue aboutInformation(const ov::Bundle& bundle) {
    // Works on a copy, so the merge below leaves the bundle's own dictionary alone. Anything but a
    // dictionary is replaced by an empty one, which keeps asDictionary() valid and lets later
    // lookups simply find nothing.
    ov::PlistValue information = bundle.infoDictionary().isDictionary()
                                     ? bundle.infoDictionary()
                                     : ov::PlistValue(ov::PlistValue::Dictionary{});
    const ov::PlistValue& localized = bundle.localizedInfoDictionary();
    if (localized.isDictionary()) {
        for (const auto& [key, value] : localized.asDictionary()) {
            // emplace adds a key only where it is absent, so a value in the main dictionary stays
            // in place over a localized one with the same key.
            information.asDictionary().emplace(key, value);
        }
    }
    return information;
}

QString aboutVersionText(const ov::PlistValue& information) {
    return QStringLiteral("Version %1 (%2)")
        .arg(plainText(information.find("CFBundleShortVersionString")),
             plainText(information.find("CFBundleVersion")));
}

QString aboutCopyrightText(const ov::PlistValue& information) {
    const ov::PlistValue* copyright = information.find("NSHumanReadableCopyright");
    return copyright && copyright->isString() ? QString::fromStdString(copyright->asString())
                                              : QString();
}

AboutViewController::AboutViewController(const ov::Bundle& bundle, QWidget* parent)
    : QWidget(parent), m_bundle(bundle),
      m_modifiers([] { return QGuiApplication::queryKeyboardModifiers(); }) {
    OV_ASSERT_MAIN_THREAD();
    bigIconView = new QLabel(this);
    // The application's icon stands in until the lookup below finds the bundle's own image.
    bigIconView->setPixmap(QApplication::windowIcon().pixmap(128, 128));
    if (auto icon = bundle.pathForResource("Cratewright", "png")) {
        bigIconView->setPixmap(
            QPixmap(QString::fromStdString(icon->string()))
                .scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    bigIconView->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("Cratewright"), this);
    QFont large = name->font();
    large.setPointSizeF(large.pointSizeF() * 1.8);
    large.setBold(true);
    name->setFont(large);
    name->setAlignment(Qt::AlignCenter);

    const ov::PlistValue information = aboutInformation(bundle);
    versionField = new QLabel(aboutVersionText(information), this);
    versionField->setAlignment(Qt::AlignCenter);
    versionField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyrightField = new QLabel(aboutCopyrightText(information), this);
    copyrightField->setAlignment(Qt::AlignCenter);
    copyrightField->setWordWrap(true);
    QFont small = copyrightField->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    copyrightField->setFont(small);

    debugLoggingLabel = new QLabel(tr("Debug logging:"), this);
    debugLoggingPopup = new QComboBox(this);
    // The item data, not the row, is the level that is stored, so rows can be reordered or
    // translated without changing saved settings.
    debugLoggingPopup->addItem(tr("Off"), 0);
    debugLoggingPopup->addItem(tr("Debug"), 1);
    debugLoggingPopup->addItem(tr("Verbose"), 2);
    selectStoredDebugLogging();
    // activated is emitted for a choice by the user and not for setCurrentIndex, so selecting the
    // stored level does not write it back.
    connect(debugLoggingPopup, &QComboBox::activated, this, [this](int index) {
        ov::UserDefaults::standard().set(AppDelegate::kDebugLoggingKey,
                                         debugLoggingPopup->itemData(index).toInt());
    });

    releaseNotesButton = linkButton(tr("Release Notes"), this);
    eulaButton = linkButton(tr("License Agreement"), this);
    acknowledgementsButton = linkButton(tr("Acknowledgements"), this);
    tourButton = linkButton(tr("Tour"), this);
    connect(releaseNotesButton, &QToolButton::clicked, this,
            &AboutViewController::showReleaseNotes);
    connect(eulaButton, &QToolButton::clicked, this, &AboutViewController::showEULA);
    connect(acknowledgementsButton, &QToolButton::clicked, this,
            &AboutViewController::showAcknowledgements);
    connect(tourButton, &QToolButton::clicked, this, &AboutViewController::showTour);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(bigIconView);
    layout->addWidget(name);
    layout->addWidget(versionField);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QToolButton* button :
         {releaseNotesButton, eulaButton, acknowledgementsButton, tourButton}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addSpacing(8);
    layout->addWidget(copyrightField);
    auto* logging = new QHBoxLayout;
    logging->addStretch();
    logging->addWidget(debugLoggingLabel);
    logging->addWidget(debugLoggingPopup);
    logging->addStretch();
    layout->addLayout(logging);
}

// Replaces the keyboard query, for example with a fixed answer. The function must not be empty,
// because showEvent calls it without a check, and it takes effect at the next show event.
void AboutViewController::setModifierSource(std::function<Qt::KeyboardModifiers()> source) {
    OV_ASSERT_MAIN_THREAD();
    m_modifiers = std::move(source);
}

void AboutViewController::selectStoredDebugLogging() {
    const auto level =
        static_cast<int>(ov::UserDefaults::standard().integer(AppDelegate::kDebugLoggingKey));
    // findData gives -1 for a level the menu does not offer; a stored 7 therefore shows as Off,
    // while the stored value itself stays 7.
    const int index = debugLoggingPopup->findData(level);
    debugLoggingPopup->setCurrentIndex(index < 0 ? 0 : index);
}

void AboutViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The key is read at the moment of showing, so pressing or releasing Alt while the window is
    // open changes nothing until it is shown again.
    const bool hidden = !(m_modifiers() & Qt::AltModifier);
    debugLoggingLabel->setHidden(hidden);
    debugLoggingPopup->setHidden(hidden);
    // The level may have been changed elsewhere since the last time, so it is read again.
    selectStoredDebugLogging();
}

void AboutViewController::showReleaseNotes() {
    OV_ASSERT_MAIN_THREAD();
    ReleaseNotesWindowController::shared().showWindow();
}

void AboutViewController::showEULA() {
    OV_ASSERT_MAIN_THREAD();
    openResource(m_bundle, "EULA", "pdf");
}

void AboutViewController::showAcknowledgements() {
    OV_ASSERT_MAIN_THREAD();
    openResource(m_bundle, "Acknowledgements", "html");
}

AboutWindowController::AboutWindowController(const ov::Bundle& bundle, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_viewController(new AboutViewController(bundle, this)) {
    OV_ASSERT_MAIN_THREAD();
    setWindowTitle(tr("About Cratewright"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewController);
    // The logging row has not been hidden yet, as showEvent does that, so the fixed size leaves
    // room for it whether or not Alt is held.
    setFixedSize(sizeHint());
}

AboutWindowController& AboutWindowController::shared() {
    // The instance is never deleted, so no widget destructor runs during static destruction, when
    // the application object may already be gone.
    static auto* controller = new AboutWindowController(ov::Bundle::main());
    return *controller;
}

void AboutWindowController::showWindow() {
    OV_ASSERT_MAIN_THREAD();
    // Centred only when it is not on screen, so a window the user has moved stays where it is and
    // is just brought to the front.
    if (!isVisible()) {
        ov::centerOnScreen(*this);
    }
    show();
    raise();
    activateWindow();
}

} // namespace cw
