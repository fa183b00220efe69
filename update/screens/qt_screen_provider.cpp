/*
 * Reads the size and scale of each screen of the running Qt application and offers this to the
 * system profile as its screen provider. The read happens on the GUI thread, directly or through a
 * blocking call.
 */
#include "update/screens/qt_screen_provider.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QThread>

namespace ov {

namespace {

std::vector<OVUpdateScreen> readScreens() {
    std::vector<OVUpdateScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        const double scale = screen->devicePixelRatio();
        screens.push_back({frame.width(), frame.height(), scale > 0 ? scale : 1.0});
    }
    return screens;
}

} // namespace

std::vector<OVUpdateScreen> qtScreens() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(application))
        return {};
    if (QThread::currentThread() == application->thread())
        return readScreens();
    // The blocking call returns only after the lambda has run, so its reference to this local
    // stays valid.
    std::vector<OVUpdateScreen> screens;
    QMetaObject::invokeMethod(
        application, [&screens] { screens = readScreens(); }, Qt::BlockingQueuedConnection);
    return screens;
}

void installQtScreenProvider() {
    OVUpdateSystemProfile::setScreenProvider(qtScreens);
}

} // namespace ov
