/*
 * Adds --no-sandbox to the Chromium flags in the environment when the effective user is root,
 * keeping flags already set there.
 */
#include "appkit/web/web_engine_setup.h"

#include <QByteArray>
#include <QtGlobal>
#include <unistd.h>

namespace ov {

void prepareWebEngine() {
    if (::geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox")) {
            flags.append(flags.isEmpty() ? "--no-sandbox" : " --no-sandbox");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}

} // namespace ov
