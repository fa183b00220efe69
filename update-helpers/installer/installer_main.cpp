// OVUpdateInstaller <host process id> <unpacked application> <application to replace> <archive>
//
// A small floating window with the application's icon and a spinning indicator while the job runs
// on a thread of its own. Exit status 0 after the new version has started; 1 when the arguments
// are wrong or the installation failed (after the alert saying why).
#include "foundation/bundle.h"
#include "update-helpers/installer/installer_job.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <thread>

namespace {

QString hostName() {
    const char* name = std::getenv("HostApplicationName");
    return name && *name ? QString::fromUtf8(name) : QString();
}

void showError(const QString& message, const QString& informative) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("OVUpdateInstaller"), message,
                    QMessageBox::Ok);
    box.setInformativeText(informative);
    box.exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<std::string> arguments(argv, argv + argc);
    const auto parsed = cw::update_helpers::parseInstallerArguments(arguments);
    if (!parsed) {
        showError(QStringLiteral("OVUpdateInstaller was launched incorrectly."),
                  QString::fromStdString(cw::update_helpers::launchedIncorrectlyText(arguments)));
        return 1;
    }
    auto job = std::make_shared<cw::update_helpers::InstallerJob>(*parsed);
    std::string joined;
    for (const auto& argument : arguments)
        joined += argument + "\n";
    job->log(joined);

    QWidget window(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    const QString name = hostName();
    window.setWindowTitle(name.isEmpty() ? QStringLiteral("Updater") : name + " Updater");
    auto* layout = new QHBoxLayout(&window);
    auto* icon = new QLabel;
    try {
        const ov::Bundle old = ov::Bundle::atPath(parsed->oldApplication);
        const ov::PlistValue* file = old.objectForInfoDictionaryKey("CFBundleIconFile");
        if (file && file->isString())
            icon->setPixmap(
                QPixmap(QString::fromStdString((old.resourcesPath() / file->asString()).string()))
                    .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } catch (const std::exception&) {
    }
    layout->addWidget(icon);
    auto* column = new QVBoxLayout;
    auto* status = new QLabel(name.isEmpty() ? QStringLiteral("Installing Update…")
                                             : "Installing " + name + " Update…");
    QFont font = status->font();
    font.setWeight(QFont::Medium);
    status->setFont(font);
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    column->addWidget(status);
    column->addWidget(progress);
    layout->addLayout(column);
    window.setMinimumWidth(360);
    window.show();

    int exitStatus = 0;
    std::thread worker([job, &application, &exitStatus] {
        const auto outcome = job->run();
        QMetaObject::invokeMethod(&application, [outcome, &exitStatus] {
            exitStatus = outcome.exitStatus;
            if (outcome.exitStatus != 0)
                showError(QString::fromStdString(outcome.errorDescription),
                          QString::fromStdString(outcome.errorReason));
            QApplication::quit();
        });
    });
    application.exec();
    worker.join();
    return exitStatus;
}
