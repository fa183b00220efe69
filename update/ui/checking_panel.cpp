/*
 * Builds one dialog that serves two phases of a check. runModal() puts it into the progress state
 * and blocks in exec(); meanwhile the check's outcome either closes it or swaps its texts and
 * buttons in place for the "up to date" message. Buttons, Escape and closePanel() all leave
 * through end(), which passes their code to runModal()'s caller, and m_running lets only the first
 * of them count.
 */
#include "update/ui/checking_panel.h"

#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "update/ui/update_window_background.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

namespace {

QString text(const char* key) {
    return QString::fromStdString(localized(key, "checking panel"));
}

} // namespace

// The window flags ask for a title bar without the usual close button. Widgets are made without a
// parent; adding them to the layouts hands them to the dialog, which deletes them.
OVUpdateCheckingPanel::OVUpdateCheckingPanel(QString applicationName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_applicationName(std::move(applicationName)) {
    OV_ASSERT_MAIN_THREAD();
    setWindowTitle(QString());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel;
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_message = new QLabel;
    m_message->setWordWrap(true);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_button = new QPushButton;
    m_secondButton = new QPushButton;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_secondButton);
    buttons->addWidget(m_button);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    // The same connection serves Cancel and OK, so both end with kFirstButton; the caller tells
    // them apart by the phase the panel was in.
    connect(m_button, &QPushButton::clicked, this, &OVUpdateCheckingPanel::cancel);
    connect(m_secondButton, &QPushButton::clicked, this, &OVUpdateCheckingPanel::showAllUpdates);
    applyUpdateWindowBackground(*this);
}

// Sets every widget again rather than relying on the constructor, because an earlier run may have
// left the panel in its "up to date" state.
int OVUpdateCheckingPanel::runModal() {
    OV_ASSERT_MAIN_THREAD();
    m_title->setText(text("Checking for updates…"));
    m_button->setText(text("Cancel"));
    m_button->setDefault(false);
    m_secondButton->hide();
    m_message->hide();
    // An empty range makes Qt show a busy indicator, as the length of the check is unknown.
    m_progress->setRange(0, 0);
    m_progress->show();
    // Set before the loop starts: end() ignores calls while this is false, so a check finishing
    // inside exec() could not close the panel otherwise.
    m_running = true;
    return exec();
}

void OVUpdateCheckingPanel::end(int code) {
    OV_ASSERT_MAIN_THREAD();
    if (!m_running)
        return;
    // Cleared before done(), so that a further call made while the dialog closes does nothing and
    // the first code stands.
    m_running = false;
    done(code);
}

void OVUpdateCheckingPanel::closePanel() {
    end(kClosed);
}

void OVUpdateCheckingPanel::cancel() {
    end(kFirstButton);
}

void OVUpdateCheckingPanel::showAllUpdates() {
    end(kSecondButton);
}

// QDialog calls this for Escape. The base version would end with QDialog::Rejected, which is 0 and
// so equal to kClosed; the caller would take a cancelled check for a finished one.
void OVUpdateCheckingPanel::reject() {
    cancel();
}

// Changes the panel while runModal() is still in its loop, which goes on until the user presses a
// button. An empty `secondTitle` hides the second button.
void OVUpdateCheckingPanel::showUpToDateWith(const QString& message, const QString& secondTitle) {
    OV_ASSERT_MAIN_THREAD();
    // The name is passed as a C string for "%s". The temporary from toUtf8() lives until the whole
    // expression is done, so the pointer stays valid during the call.
    m_title->setText(QString::fromStdString(
        localized("%s is up to date.", "checking panel", m_applicationName.toUtf8().constData())));
    m_message->setText(message);
    m_message->show();
    m_progress->hide();
    // Any range that is not empty ends the busy state.
    m_progress->setRange(0, 1);
    m_button->setText(text("OK"));
    m_button->setDefault(true);
    m_secondButton->setText(secondTitle);
    m_secondButton->setVisible(!secondTitle.isEmpty());
}

void OVUpdateCheckingPanel::showUpToDate() {
    showUpToDateWith(
        QString::fromStdString(localized("You are running the latest version of %s.",
                                         "checking panel", m_applicationName.toUtf8().constData())),
        {});
}

void OVUpdateCheckingPanel::showUpToDateAndAllowShowAllUpdates() {
    showUpToDateWith(
        QString::fromStdString(localized("You are running the latest version of %s.",
                                         "checking panel", m_applicationName.toUtf8().constData())),
        text("Show All Updates"));
}

void OVUpdateCheckingPanel::showUpToDateButPrereleaseUpdatesAreAvailable() {
    showUpToDateWith(
        QString::fromStdString(localized("You are running the latest release version of %s, but "
                                         "newer pre-release updates are available.",
                                         "checking panel", m_applicationName.toUtf8().constData())),
        text("Show Pre-Release Updates"));
}

QString OVUpdateCheckingPanel::titleText() const {
    return m_title->text();
}

QString OVUpdateCheckingPanel::messageText() const {
    // isHidden() reports an explicit hide() and not whether the panel is on screen, so text left
    // over from an earlier run is not returned during a new check.
    return m_message->isHidden() ? QString() : m_message->text();
}

void OVUpdateCheckingPanel::changeEvent(QEvent* event) {
    // The constructor applies the background only once, so a change of theme needs it again. The
    // event still goes on to QDialog.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyUpdateWindowBackground(*this);
    QDialog::changeEvent(event);
}

} // namespace ov
