// SIGTERM and SIGINT as a request to quit: the handler only writes a byte to a pipe (see
// foundation/signal_pipe.h); the GUI thread reads it and runs the application's ordinary quit
// (review edited documents, then quit), so a session manager or a test ends the application
// cleanly.
//
// Thread rules: call once, on the GUI thread, after the QApplication exists. Fails silently (the
// signals keep their default action) when the pipe cannot be made.
#pragma once

#include <functional>

namespace cw {

void handleTerminationSignals(std::function<void()> quit);

} // namespace cw
