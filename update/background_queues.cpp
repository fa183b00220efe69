#include "update/background_queues.h"

namespace ov {

// Never destroyed: destroying a queue joins its thread, and a request still running at exit must
// not hold the process open.
SerialQueue& updateCheckQueue() {
    static SerialQueue* const queue = new SerialQueue("update check");
    return *queue;
}

SerialQueue& updateFeedQueue() {
    static SerialQueue* const queue = new SerialQueue("update feed");
    return *queue;
}

SerialQueue& updateDownloadQueue() {
    static SerialQueue* const queue = new SerialQueue("update download");
    return *queue;
}

SerialQueue& updateInstallQueue() {
    static SerialQueue* const queue = new SerialQueue("update install");
    return *queue;
}

SerialQueue& updateUnarchiveQueue() {
    static SerialQueue* const queue = new SerialQueue("update unarchive");
    return *queue;
}

} // namespace ov
