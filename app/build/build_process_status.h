// Where a build stands, from creation to its final outcome, stored as an integer.
//
// A plain value; any thread.
#pragma once

#include <optional>

namespace cw {

enum class BuildProcessStatus {
    initial = 0,
    building = 1,
    waitingForAppleToNotarize = 2,
    done = 3,
    failed = 4,
    cancelled = 5,
};

// The status stored as `raw`; none for any integer outside 0 to 5.
[[nodiscard]] std::optional<BuildProcessStatus> buildProcessStatusFromRaw(long long raw);

// done, failed and cancelled end a build.
[[nodiscard]] bool isFinal(BuildProcessStatus status);

} // namespace cw
