/*
 * Fills in an Alert value for each request and hands it to the shared Dialogs with a completion,
 * so nothing here waits for the user. The two message alerts go up without a parent, while the
 * move offer first looks for a window to sit on. The presenter keeps no state: what a completion
 * needs is captured by value, because the call may have returned before the answer comes.
 */
#include "update/ui/qt_update_install_presenter.h"

#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QMainWindow>

namespace ov {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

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
    // Converted here so that the completion holds a string of its own; the referenced path may be
    // gone when the button is pressed.
    const QString path = QString::fromStdString(moved.string());
    Dialogs::shared().runAlert(nullptr, alert,
                               [path](int) { Workspace::shared().revealFile(path); });
}

void QtUpdateInstallPresenter::presentAlert(const std::string& message,
                                            const std::string& informativeText,
                                            AlertCompletion answered) {
    OV_ASSERT_MAIN_THREAD();
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.text = q(message);
    alert.informativeText = q(informativeText);
    Dialogs::shared().runAlert(nullptr, alert, [answered = std::move(answered)](int) {
        // An empty completion is accepted; the dismissal is then reported to nobody.
        if (answered)
            answered();
    });
}

void QtUpdateInstallPresenter::confirmMove(const std::string& message,
                                           const std::string& informativeText,
                                           MoveCompletion answered) {
    OV_ASSERT_MAIN_THREAD();
    // Over the application's windows, not behind the document window that opened a moment ago.
    QWidget* front = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The active window wins; without one, the first visible main window found is kept. With
        // neither, front stays null.
        if (!front && window->isVisible() && qobject_cast<QMainWindow*>(window))
            front = window;
    }
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.text = q(message);
    alert.informativeText = q(informativeText);
    alert.buttons = {q(localized("Move to Applications Folder", "move")),
                     q(localized("Do Not Move", "move"))};
    alert.suppressionButtonTitle = q(localized("Do not show this message again", "move"));
    Dialogs::shared().runSuppressibleAlert(
        front, alert, [answered = std::move(answered)](int button, bool suppressed) {
            // Buttons count from 0 in the order listed above, so Move is 0 and Do Not Move is 1.
            // The box's state is passed on with either answer.
            if (answered)
                answered(button == 0, suppressed);
        });
}

} // namespace ov
