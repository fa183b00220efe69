#include "update/ui/qt_update_install_presenter.h"

#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace ov {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QtUpdateInstallPresenter::QtUpdateInstallPresenter(QString applicationName)
    : m_applicationName(std::move(applicationName)) {}

void QtUpdateInstallPresenter::presentNewVersionInDownloads(const std::filesystem::path& moved) {
    OV_ASSERT_MAIN_THREAD();
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.text = q(localized("The new version is ready for you to install.", "update"));
    alert.informativeText = q(
        localized("The application could not be installed automatically. Instead, simply quit the "
                  "application and replace the old version with the new one.",
                  "update"));
    alert.buttons = {q(localized("Show New Version", "update"))};
    const QString path = QString::fromStdString(moved.string());
    Dialogs::shared().runAlert(nullptr, alert,
                               [path](int) { Workspace::shared().revealFile(path); });
}

void QtUpdateInstallPresenter::presentAlert(const std::string& message,
                                            const std::string& informativeText) {
    OV_ASSERT_MAIN_THREAD();
    QMessageBox box(QMessageBox::Warning, m_applicationName, q(message), QMessageBox::Ok);
    box.setInformativeText(q(informativeText));
    box.exec();
}

bool QtUpdateInstallPresenter::confirmMove(const std::string& message,
                                           const std::string& informativeText, bool& suppress) {
    OV_ASSERT_MAIN_THREAD();
    // Over the application's windows, not behind the document window that opened a moment ago.
    QWidget* front = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!front && window->isVisible() && qobject_cast<QMainWindow*>(window))
            front = window;
    }
    QMessageBox box(QMessageBox::Question, m_applicationName, q(message), QMessageBox::NoButton,
                    front);
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(q(informativeText));
    QPushButton* move =
        box.addButton(q(localized("Move to Applications Folder", "move")), QMessageBox::AcceptRole);
    box.addButton(q(localized("Do Not Move", "move")), QMessageBox::RejectRole);
    box.setDefaultButton(move);
    auto* checkBox = new QCheckBox(q(localized("Do not show this message again", "move")));
    QFont small = checkBox->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    checkBox->setFont(small);
    box.setCheckBox(checkBox);
    box.exec();
    suppress = checkBox->isChecked();
    return box.clickedButton() == move;
}

} // namespace ov
