// The application's entry point: Qt's application object, the hand-over to an instance that
// already runs, the main queue inside its event loop, the delegate's start-up, the documents
// named on the command line (else a new one), the loop.
#include "app/document/pi_document.h"
#include "app/shell/app_delegate.h"
#include "app/shell/crash_reports.h"
#include "app/shell/pi_doc_window_controller.h"
#include "app/shell/single_instance.h"
#include "app/shell/termination_signals.h"
#include "appkit/application_style.h"
#include "appkit/document_controller.h"
#include "appkit/first_paint_preparation.h"
#include "appkit/image_file_icons.h"
#include "appkit/keyboard_conventions.h"
#include "appkit/main_queue_driver.h"
#include "appkit/web/web_engine_setup.h"
#include "foundation/bundle.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The release notes and HTML previews are web views.
    ov::prepareWebEngine();
    QApplication application(argc, argv);
    ov::installApplicationStyle();
    ov::installFirstPaintPreparation();
    const ov::Bundle& bundle = ov::Bundle::main();
    QApplication::setApplicationName(QStringLiteral("Cratewright"));
    QApplication::setApplicationDisplayName(QStringLiteral("Cratewright"));
    QApplication::setApplicationVersion(
        QString::fromStdString(bundle.bundleShortVersion().value_or("")));
    QApplication::setDesktopFileName(QStringLiteral("cratewright"));
    if (auto icon = bundle.pathForResource("Cratewright", "png"))
        QApplication::setWindowIcon(ov::iconFromImageFile(QString::fromStdString(icon->string())));

    // A second start opens its documents in the running application and ends.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (cw::SingleInstance::handOver(arguments))
        return 0;

    // The Menu key, Shift+F10 and Ctrl+W everywhere.
    ov::KeyboardConventions keyboardConventions;
    cw::CrashReports::installWriter();
    ov::installQtMainQueueDriver();
    cw::AppDelegate delegate;
    auto& controller = ov::DocumentController::shared();
    cw::installProjectDocumentWindows();
    cw::registerProjectDocumentType(controller);
    delegate.applicationWillFinishLaunching();
    cw::handleTerminationSignals([&delegate] { delegate.terminate(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });

    const auto openDocuments = [&controller](const QStringList& paths) {
        for (const QString& path : paths)
            controller.openDocumentPresentingErrors(path.toStdString());
        if (paths.isEmpty())
            controller.openUntitledDocument();
    };
    cw::SingleInstance laterStarts(openDocuments);
    openDocuments(arguments);
    delegate.applicationDidFinishLaunching();

    const int status = QApplication::exec();
    ov::uninstallQtMainQueueDriver();
    return status;
}
