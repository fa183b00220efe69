#include "update/ui/qt_update_controller_windows.h"

#include "foundation/localized.h"
#include "logging/ov_log.h"
#include "update/update.h"
#include "update/update_host.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace ov {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QtUpdateControllerWindows::QtUpdateControllerWindows(const QString& applicationName)
    : m_applicationName(applicationName),
      m_checkingPanel(std::make_unique<OVUpdateCheckingPanel>(applicationName)) {}

int QtUpdateControllerWindows::runCheckingPanel() {
    return m_checkingPanel->runModal();
}

bool QtUpdateControllerWindows::isCheckingPanelVisible() const {
    return m_checkingPanel->isRunning();
}

void QtUpdateControllerWindows::closeCheckingPanel() {
    m_checkingPanel->closePanel();
}

void QtUpdateControllerWindows::showUpToDateInCheckingPanel() {
    m_checkingPanel->showUpToDate();
}

void QtUpdateControllerWindows::showAlert(const std::string& message,
                                          const std::string& informativeText) {
    QMessageBox box(QMessageBox::Information, m_applicationName, q(message), QMessageBox::Ok);
    box.setInformativeText(q(informativeText));
    box.exec();
}

void QtUpdateControllerWindows::presentError(const OVError& error, bool offerSupportEmail) {
    QString details = q(error.failureReason());
    if (!error.recoverySuggestion().empty())
        details += (details.isEmpty() ? "" : "\n\n") + q(error.recoverySuggestion());
    if (offerSupportEmail)
        details += "\n\n" + q(localized("If the problem persists, contact support.", "update"));
    QMessageBox box(QMessageBox::Warning, m_applicationName, q(error.description()),
                    QMessageBox::Ok);
    box.setInformativeText(details);
    box.exec();
}

void QtUpdateControllerWindows::showUpdatePanel(const std::shared_ptr<OVUpdateTrack>&,
                                                const std::shared_ptr<OVUpdateTrack>&,
                                                const std::shared_ptr<OVUpdate>& recommended,
                                                bool) {
    QMessageBox box(
        QMessageBox::Information, m_applicationName,
        q(localized("%s %s is available.", "update", m_applicationName.toUtf8().constData(),
                    recommended->displayVersion.c_str())),
        QMessageBox::Close);
    box.setInformativeText(q(localized("You are running version %s.", "update",
                                       OVUpdateHost::host().displayVersion().c_str())));
    const auto page = recommended->linkURL ? recommended->linkURL : recommended->releaseNotesURL;
    QPushButton* show = nullptr;
    if (page)
        show = box.addButton(q(localized("Show Update", "update")), QMessageBox::AcceptRole);
    box.exec();
    if (show && box.clickedButton() == show) {
        const QUrl url(q(*page));
        if (url.scheme() == "https" || url.scheme() == "http")
            QDesktopServices::openUrl(url);
    }
}

int QtUpdateControllerWindows::showPosts(const OVUpdatePostList& posts, bool) {
    OVLog(5, "OVUpdate: %zu news posts wait for the news window", posts.size());
    return 1; // kept for a later run
}

bool QtUpdateControllerWindows::confirmMoveFromReadOnlyVolume(const std::string& message,
                                                              const std::string& informativeText) {
    QMessageBox box(QMessageBox::Critical, m_applicationName, q(message), QMessageBox::Cancel);
    box.setInformativeText(q(informativeText));
    QPushButton* move = box.addButton(q(localized("Move to Applications Folder", "update")),
                                      QMessageBox::AcceptRole);
    box.setDefaultButton(move);
    box.exec();
    return box.clickedButton() == move;
}

} // namespace ov
