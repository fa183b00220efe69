// The update framework's background work: one serial queue for each kind of work (update checks,
// feed requests, downloads, signature checks before an install, unarchiving), so that no work of
// this room runs on a thread nobody owns. Each queue is made on first use and kept for the life of
// the process, like the updater it serves: the work holds the objects it reports to, and the
// process may end with a request still running.
//
// Thread rules: any thread. Work of one kind runs one piece at a time, in the order given; the
// tasks must not throw (see SerialQueue).
#pragma once

#include "foundation/serial_queue.h"

namespace ov {

[[nodiscard]] SerialQueue& updateCheckQueue();
[[nodiscard]] SerialQueue& updateFeedQueue();
[[nodiscard]] SerialQueue& updateDownloadQueue();
[[nodiscard]] SerialQueue& updateInstallQueue();
[[nodiscard]] SerialQueue& updateUnarchiveQueue();

} // namespace ov
