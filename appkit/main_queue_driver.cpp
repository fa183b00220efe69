/*
 * Ties MainQueue to Qt's event loop: a wake-up becomes a queued call to pass(), which runs the due
 * tasks and then sets one single-shot timer for the next delayed one. run() spins a nested
 * QEventLoop that pass() quits when a stop is requested; a stop that arrives while no such loop
 * runs is remembered and makes the next run() return at once.
 */
#include "appkit/main_queue_driver.h"

#include "foundation/main_queue.h"
#include "foundation/undo_manager.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cassert>
#include <chrono>

namespace ov {

namespace {

using Clock = std::chrono::steady_clock;

class QtDriver final : public MainQueueDriver {
public:
    QtDriver() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { pass(); });
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context,
                             [] { UndoManager::endAutomaticGroups(); });
        }
        wakeUp(); // tasks posted before the driver existed
    }

    void wakeUp() override {
        // One queued event stands for every wake-up until the pass it triggers begins.
        if (m_wakePending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            &m_context, [this] { pass(); }, Qt::QueuedConnection);
    }

    void run(std::optional<TimePoint> deadline) override {
        if (m_pendingStop) {
            m_pendingStop = false;
            return;
        }
        QEventLoop loop;
        // Runs can nest: the enclosing loop is kept here and put back after exec(), so a stop
        // quits only the innermost run.
        QEventLoop* outer = m_loop;
        m_loop = &loop;
        QTimer deadlineTimer;
        if (deadline) {
            deadlineTimer.setSingleShot(true);
            deadlineTimer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&deadlineTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
            deadlineTimer.start(millisecondsUntil(*deadline));
        }
        wakeUp();
        loop.exec();
        m_loop = outer;
    }

private:
    // A time already past gives 0, never a negative interval; 1.2 ms left gives 2.
    static int millisecondsUntil(TimePoint when) {
        const auto delay = when - Clock::now();
        if (delay <= Clock::duration::zero())
            return 0;
        // Rounded up: the queue never runs a task early, so a timer that fires early only costs
        // one more pass.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(delay).count());
    }

    void pass() {
        // Cleared before the tasks run, so that a post made during the pass queues another event.
        // Cleared afterwards, it would swallow that wake-up.
        m_wakePending = false;
        const MainQueue::DueState state = MainQueue::runDueTasks();
        if (state.stopRequested) {
            if (m_loop)
                m_loop->quit();
            else
                m_pendingStop = true;
        }
        // Each pass sets the timer afresh from the queue's state, so a time left from an earlier
        // pass cannot linger.
        if (state.nextDueTime)
            m_timer.start(millisecondsUntil(*state.nextDueTime));
        else
            m_timer.stop();
    }

    // Receiver of the queued calls and connections: pass() runs in this object's thread, and its
    // destruction drops calls still pending.
    QObject m_context;
    QTimer m_timer;
    std::atomic<bool> m_wakePending{false};
    QEventLoop* m_loop = nullptr;
    bool m_pendingStop = false;
};

} // namespace

void installQtMainQueueDriver() {
    assert(QCoreApplication::instance() && "the Qt main-queue driver needs a QCoreApplication");
    MainQueue::setDriver(std::make_unique<QtDriver>());
}

void uninstallQtMainQueueDriver() {
    MainQueue::setDriver(nullptr);
}

} // namespace ov
