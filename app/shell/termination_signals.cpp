#include "app/shell/termination_signals.h"

#include "foundation/signal_pipe.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <memory>

namespace cw {

void handleTerminationSignals(std::function<void()> quit) {
    std::shared_ptr<ov::SignalPipe> pipe;
    try {
        pipe = std::make_shared<ov::SignalPipe>(std::vector<int>{SIGTERM, SIGINT});
    } catch (const std::system_error&) {
        return;
    }
    // Owned by the application object, so it ends with it (and with it the handlers).
    auto* notifier =
        new QSocketNotifier(pipe->readFd(), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [pipe, quit = std::move(quit)] {
                         if (pipe->drain() > 0) {
                             quit();
                         }
                     });
}

} // namespace cw
