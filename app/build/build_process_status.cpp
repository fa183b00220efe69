/*
 * Turns a stored integer back into a build status and tells which statuses end a build.
 */
#include "app/build/build_process_status.h"

namespace cw {

std::optional<BuildProcessStatus> buildProcessStatusFromRaw(long long raw) {
    // cancelled must stay the last enumerator, because it is the upper bound here.
    if (raw < 0 || raw > static_cast<long long>(BuildProcessStatus::cancelled)) {
        return std::nullopt;
    }
    return static_cast<BuildProcessStatus>(raw);
}

bool isFinal(BuildProcessStatus status) {
    return status == BuildProcessStatus::done || status == BuildProcessStatus::failed ||
           status == BuildProcessStatus::cancelled;
}

} // namespace cw
