// Runs the foundation's main queue inside Qt's event loop: once installed, tasks posted with
// MainQueue::post()/postAfter() (and so timers, notification deliveries and user-defaults
// observers) run on the Qt GUI thread while QApplication::exec() (or any Qt event loop) runs.
//
// Guarantees: the main queue's own (order across threads, delayed tasks never early). Wake-ups
// from other threads are queued Qt events, folded so that a burst of posts costs one event.
// MainQueue::runUntilStopped()/runFor() still work: they run a nested Qt event loop until a stop
// or their deadline. Each time the event loop is about to block, the automatic undo groups are
// closed (UndoManager::endAutomaticGroups), so one turn of the loop is one undo step.
//
// Thread rules: install and uninstall on the GUI thread (the process's main thread) after the
// QCoreApplication exists and while no main-queue run is in progress. Nothing here fails.
#pragma once

namespace ov {

// Plugs the Qt-driven loop into MainQueue.
void installQtMainQueueDriver();
// Restores the plain loop.
void uninstallQtMainQueueDriver();

} // namespace ov
